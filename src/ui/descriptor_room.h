#pragma once
// How many jobs side by side fit the process's limit of open descriptors (RLIMIT_NOFILE), with
// what it holds already. Each job holds its input and its output while it converts, and every
// job but the first its own descriptor of the output folder for the whole run (the first uses
// the run's). Threads reading ahead and writing behind use the job's descriptors, no more.
// Windows has no such small limit: there every job fits.

#include <cstdint>

namespace tarvel::ui {

inline constexpr std::int64_t kFirstJobDescriptors = 2;
inline constexpr std::int64_t kFurtherJobDescriptors = 3;
// Left free besides the jobs: libraries open files of their own now and then (the C library its
// time zone, a sanitizer a pipe), and would fail in a process that holds all it may.
inline constexpr std::int64_t kSpareDescriptors = 2;

// What `jobs` jobs hold at most at once, besides what the process holds when the run begins.
[[nodiscard]] constexpr std::int64_t DescriptorsOfJobs(int jobs) {
    return kFirstJobDescriptors + kFurtherJobDescriptors * (jobs - 1);
}

// The descriptors that can still be opened under the limit, counted up to `most` (counting
// further would tell nothing more).
[[nodiscard]] std::int64_t FreeDescriptors(std::int64_t most);

// Of `asked` jobs, how many fit in `free` descriptors with some to spare: at least one, which
// then meets the limit as a run one file after the other would.
[[nodiscard]] int JobsThatFit(int asked, std::int64_t free);

// The most subfolders of a folder tree's copies a job keeps open (see files::OutputSubfolders):
// a path's folders and a few of their siblings.
inline constexpr std::int64_t kMostKeptFolders = 16;

// How many subfolders each of `jobs` jobs may keep open in `free` descriptors, beside what the
// jobs hold: at least the one in use, as an output folder of its own would be held.
[[nodiscard]] std::int64_t KeptFoldersThatFit(int jobs, std::int64_t free);

} // namespace tarvel::ui

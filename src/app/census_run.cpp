#include "app/census_run.h"

#include "files/file_access.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace tarvel::app {
namespace {

// More threads gain nothing: the files come from one disk and one page cache.
constexpr int kMostThreads = 32;

} // namespace

std::vector<files::Result<convert::LineBreakCensus>>
TakeCensuses(files::SystemCalls& calls, std::span<const std::string> paths, int jobs,
             std::optional<convert::TextEncoding> given_encoding) {
    std::vector<std::optional<files::Result<convert::LineBreakCensus>>> taken(paths.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        files::FileAccess files(calls);
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            taken[i] = convert::TakeLineBreakCensus(files, paths[i], given_encoding);
        }
    };
    const auto threads = static_cast<std::size_t>(std::clamp(jobs, 1, kMostThreads));
    if (threads == 1 || paths.size() < 2) {
        work();
    } else {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < std::min(threads, paths.size()); ++t) {
            workers.emplace_back(work);
        }
    }
    // A file that met the limit of open descriptors while the others held theirs is read again
    // alone: side by side must answer what one after the other answers.
    const std::string too_many = std::strerror(EMFILE);
    files::FileAccess alone(calls);
    std::vector<files::Result<convert::LineBreakCensus>> censuses;
    censuses.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (threads > 1 && !*taken[i] && taken[i]->error().reason == too_many) {
            taken[i] = convert::TakeLineBreakCensus(alone, paths[i], given_encoding);
        }
        censuses.push_back(std::move(*taken[i]));
    }
    return censuses;
}

} // namespace tarvel::app

#pragma once
// The lines the command line writes on standard error about one file: it failed, it looks
// binary, or the run was stopped in it by a signal. Each starts "tarvel: " and has every name and
// path in it quoted (see quoted_name.h); none ends in a line break.

#include "files/result.h"
#include "ui/run_report.h"

#include <cstdint>
#include <string>

namespace tarvel::app {

// "cannot open '/src/a.txt': No such file or directory": Error::Message with the path quoted.
[[nodiscard]] std::string ErrorText(const files::Error& error);

// The file is named once: by its path as given where the error is about that path ("tarvel:
// src/a.txt: cannot open: No such file or directory"), else by name, with the error's own path
// ("tarvel: a.txt: cannot create '/out/a.txt': Permission denied"). input_path: the file's path
// as given, where it differs from name.
[[nodiscard]] std::string FailureLine(const std::string& name, const files::Error& error,
                                      const std::string& input_path = {});

// "tarvel: a.bin: looks binary (contains NUL bytes); converted anyway"
[[nodiscard]] std::string BinaryLine(const std::string& name);

// "tarvel: a.png: looks binary; left as it was (--force converts it)"
[[nodiscard]] std::string SkippedLine(const ui::SkippedEntry& skipped);

// What stands where the file stopped in would have gone.
enum class StoppedFile {
    kNoCopy,     // nothing: its copy was not written
    kOlderCopy,  // a file under its copy's name, so the one from before
    kLeftAsItWas // in place: the file itself, untouched
};

// What a run stopped by signal left undone: "tarvel: big.txt: stopped by SIGINT; its copy was
// not written; 2 more files were not started". entry_count: the run's entries. side_by_side:
// several files were converted at once, so the files counted may have been begun and thrown
// away: they "were not converted".
[[nodiscard]] std::string StoppedLine(const ui::RunReport& report, std::int64_t entry_count,
                                      int signal, StoppedFile stopped_file,
                                      bool side_by_side = false);

} // namespace tarvel::app

#include "app/census_run.h"

#include "files/file_access.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace tarvel::app {
namespace {

// More threads gain nothing: the files come from one disk and one page cache.
constexpr int kMostThreads = 32;

} // namespace

std::vector<files::Result<convert::LineBreakCensus>>
TakeCensuses(files::SystemCalls& calls, std::span<const std::string> paths, int jobs) {
    std::vector<std::optional<files::Result<convert::LineBreakCensus>>> taken(paths.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        files::FileAccess files(calls);
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            taken[i] = convert::TakeLineBreakCensus(files, paths[i]);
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
    std::vector<files::Result<convert::LineBreakCensus>> censuses;
    censuses.reserve(paths.size());
    for (auto& census : taken) {
        censuses.push_back(std::move(*census));
    }
    return censuses;
}

} // namespace tarvel::app

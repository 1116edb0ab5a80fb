// How long ShowOpenFiles takes to hand a large selection to its caller: the chooser answers at
// once with names in shuffled order, so the time is the dialog's own (the blocks, the library's
// retry with a larger file buffer, the reading and the sorted unique array).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_platform.h"
#include "dialogs/open_files.h"
#include "platform/unattended_desktop.h"

namespace tarvel::dialogs {
namespace {

// A desktop whose open-files chooser always answers the same files.
class ScriptedDesktop final : public platform::UnattendedDesktop {
public:
    explicit ScriptedDesktop(platform::ChosenFiles answer) : answer_(std::move(answer)) {}

    [[nodiscard]] std::optional<platform::ChosenFiles>
    ChooseFiles(const platform::OpenFilesRequest&) override {
        return answer_;
    }

private:
    platform::ChosenFiles answer_;
};

// count distinct names of about 20 characters, shuffled.
std::vector<std::string> ShuffledNames(std::int64_t count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        names.push_back("report_" + std::to_string(1'000'000 + i) + "_final.txt");
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(42));
    return names;
}

void BM_ShowOpenFiles(benchmark::State& state) {
    ScriptedDesktop desktop(platform::ChosenFiles{"/home/me/data", ShuffledNames(state.range(0))});
    DialogPlatform platform(desktop);
    DialogServices services = platform.services();
    std::string folder;
    std::vector<std::string> names;
    std::int32_t count = 0;
    for (auto _ : state) {
        const bool chosen = ShowOpenFiles(kAllFilesDescription, kAllFilesPattern, 0x0001'0010,
                                          folder, names, count, true, "/home/me", true, services);
        benchmark::DoNotOptimize(chosen);
        if (!chosen || count != state.range(0)) {
            state.SkipWithError("the selection did not arrive complete");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ShowOpenFiles)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvel::dialogs

BENCHMARK_MAIN();

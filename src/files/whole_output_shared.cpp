// What whole outputs share on every system: their hidden names and how they are made and moved.

#include "files/whole_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarvel::files {
namespace {

// Long enough for any name the file system takes, with room for the hidden name's additions.
constexpr std::size_t kLongestKeptName = 200;

std::uint64_t ProcessNumber() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(getpid());
#endif
}

std::uint64_t Mixed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

std::string HiddenTemporaryName(const std::string& name) {
    static std::atomic<std::uint64_t> counter{0};
    // Taken once: a call per replaced output would cost as much as the rest of its name.
    static const std::uint64_t process = ProcessNumber();
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t bits = Mixed(now ^ (process << 32) ^ counter.fetch_add(1));
    std::size_t kept = std::min(name.size(), kLongestKeptName);
    // Never cut a character of UTF-8 in two.
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0U) == 0x80U) {
        --kept;
    }
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string hidden;
    hidden.reserve(kept + 17);
    hidden.append(".").append(name, 0, kept).append(".tarvel-");
    for (int shift = 28; shift >= 0; shift -= 4) {
        hidden += kHex[(bits >> static_cast<unsigned>(shift)) & 0xFU];
    }
    return hidden;
}

WholeOutput::WholeOutput(SystemCalls& calls, OutputFolder& folder, std::string name,
                         std::string temp_name, bool replacing, OutputFile file)
    : calls_(&calls), folder_(&folder), name_(std::move(name)), temp_name_(std::move(temp_name)),
      replacing_(replacing), file_(std::move(file)) {}

WholeOutput::WholeOutput(WholeOutput&& other) noexcept
    : calls_(other.calls_), folder_(other.folder_), name_(std::move(other.name_)),
      temp_name_(std::move(other.temp_name_)), replacing_(other.replacing_),
      file_(std::move(other.file_)), done_(std::exchange(other.done_, true)),
      fail_if_taken_(other.fail_if_taken_), name_taken_(other.name_taken_),
      preallocated_(std::exchange(other.preallocated_, 0)) {}

} // namespace tarvel::files

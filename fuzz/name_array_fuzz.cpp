// The sorted unique name array against a multiset: a run of insertions, each unique or not,
// starting from a never-sized array or from the one empty slot a cancel leaves.

#include "dialogs/name_array.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t start = input.Byte();
    std::vector<std::string> names;
    std::int32_t count = 0;
    bool sized = false;
    if ((start & 1) != 0) {
        names.assign(1, std::string()); // the cancel's outcome
        sized = true;
    } else {
        count = static_cast<std::int32_t>(start) - 128; // a never-sized array ignores count
    }

    std::multiset<std::string> model;
    while (!input.empty()) {
        const std::uint8_t control = input.Byte();
        const bool unique = (control & 1) != 0;
        const std::string text = input.Text(control >> 1);

        const std::int32_t position = dialogs::FindSortedPos(names, count, text);
        const std::int32_t count_before = count;
        dialogs::AddSortedUnique(names, count, text, unique);

        if (text.empty()) {
            if (count != count_before) {
                __builtin_trap();
            }
        } else {
            // Among equal names any one's position will do; else the first greater name's.
            const auto first = std::distance(model.begin(), model.lower_bound(text));
            const auto last = std::distance(model.begin(), model.upper_bound(text));
            if (sized &&
                (position < first || (first < last ? position >= last : position != first))) {
                __builtin_trap();
            }
            if (!unique || !model.contains(text)) {
                model.insert(text);
            }
            sized = true;
        }
        if (!sized) {
            if (!names.empty()) {
                __builtin_trap();
            }
            continue;
        }
        if (count < 0 || static_cast<std::size_t>(count) > names.size()) {
            __builtin_trap();
        }
        if (!model.empty() && (static_cast<std::size_t>(count) != names.size() ||
                               names != std::vector<std::string>(model.begin(), model.end()))) {
            __builtin_trap();
        }
    }
    return 0;
}

// An input entry made from any folder (ending in the separator) and any name without one must
// split back into exactly that name and the folder followed by the name.

#include "fuzz_input.h"
#include "platform/path_separator.h"
#include "ui/input_entry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    // The first byte says where the folder ends; the name is what follows.
    const std::size_t cut = size > 1 ? input.Byte() % size : 0;
    std::string folder = input.Text(cut);
    folder.push_back(platform::kPathSeparator);
    std::string name = input.Rest();
    std::erase(name, platform::kPathSeparator);

    const std::string entry = ui::MakeInputEntry(folder, name);
    const auto parts = ui::SplitInputEntry(entry);
    if (!parts || parts->name != name || parts->path != folder + name) {
        __builtin_trap();
    }
    return 0;
}

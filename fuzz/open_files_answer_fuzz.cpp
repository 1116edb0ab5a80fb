// The open-files chooser's answer: arbitrary bytes (the last one a NUL, as the file buffer's is)
// go through the list reader and then through ParseOpenFilesAnswer. The reader's text and the
// parsed folder and names must be what their contracts say.

#include "dialogs/name_array.h"
#include "dialogs/open_files.h"
#include "platform/path_separator.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tarvel;

// The reader stops at an empty string or at the block's end and copies what it read, each
// string with its NUL: a prefix of the block that ends at a NUL, holds no empty string, and is
// followed by another NUL unless it is the whole block.
void CheckReaderText(const std::vector<std::uint8_t>& block, const std::string& text) {
    if (text.size() > block.size() ||
        std::string_view(reinterpret_cast<const char*>(block.data()), text.size()) != text) {
        __builtin_trap();
    }
    if (!text.empty() && (text.front() == '\0' || text.back() != '\0' ||
                          text.find(std::string_view("\0\0", 2)) != std::string::npos)) {
        __builtin_trap();
    }
    if (text.size() < block.size() && block[text.size()] != 0) {
        __builtin_trap();
    }
}

// The outcome of a cancel.
bool IsCancel(const std::string& folder, const std::vector<std::string>& names,
              std::int32_t count) {
    return folder.empty() && names.size() == 1 && names.front().empty() && count == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 0xFFFF'FFFF) {
        return 0;
    }
    std::vector<std::uint8_t> block(data, data + size);
    block.back() = 0;
    const std::string result = dialogs::ReadStringList(block);
    CheckReaderText(block, result);
    const auto block_size = static_cast<std::uint32_t>(block.size());

    std::string folder = "left over";
    std::vector<std::string> names{"left", "over"};
    std::int32_t count = 7;
    const bool collected = dialogs::ParseOpenFilesAnswer(result, block_size, folder, names, count);

    // Every answer's names: sorted ordinally, unique, non-empty, as many as count says.
    if (count < 0 || (collected && static_cast<std::size_t>(count) != names.size())) {
        __builtin_trap();
    }
    for (std::size_t i = 0; collected && i < names.size(); ++i) {
        if (names[i].empty() || (i > 0 && dialogs::CompareOrdinal(names[i - 1], names[i]) >= 0)) {
            __builtin_trap();
        }
    }
    if (collected != (count > 0) || (!collected && !IsCancel(folder, names, count))) {
        __builtin_trap();
    }

    // The model: the strings of the text; the one ending at the buffer's last byte is filler
    // unless it is the only one; one string is a full path, several are a folder and names.
    std::vector<std::string> elements;
    for (std::size_t at = 0; at < result.size();) {
        const std::size_t nul = result.find('\0', at);
        elements.push_back(result.substr(at, nul - at));
        at = nul + 1;
    }
    if (result.size() >= block_size && elements.size() >= 2) {
        elements.pop_back();
    }
    std::string expected_folder;
    std::set<std::string> expected_names;
    if (elements.size() == 1) {
        const std::size_t cut = elements.front().rfind(platform::kPathSeparator);
        const std::size_t k = cut == std::string::npos ? 0 : cut + 1;
        expected_folder = elements.front().substr(0, k);
        if (k < elements.front().size()) {
            expected_names.insert(elements.front().substr(k));
        }
    } else if (elements.size() > 1) {
        expected_folder = elements.front();
        if (expected_folder.empty() || expected_folder.back() != platform::kPathSeparator) {
            expected_folder.push_back(platform::kPathSeparator);
        }
        for (std::size_t i = 1; i < elements.size(); ++i) {
            if (!elements[i].empty()) {
                expected_names.insert(elements[i]);
            }
        }
    }
    if (expected_names.empty()) {
        if (collected) {
            __builtin_trap();
        }
        return 0;
    }
    if (!collected || folder != expected_folder ||
        names != std::vector<std::string>(expected_names.begin(), expected_names.end())) {
        __builtin_trap();
    }
    return 0;
}

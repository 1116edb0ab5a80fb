// The find messages of the window registry on a list box, sorted or not, registered as a list
// box or as a combo box, against a plain scan: the items after wParam to the end, then from the
// top up to and including wParam; the whole list from the top when wParam names no item.

#include "fuzz_input.h"
#include "platform/list_order.h"
#include "platform/window_registry.h"
#include "ui/list_box.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tarvel;

// Mostly raw bytes; the top sixteen values stand for a few letters in both cases, so that
// texts often match each other.
std::string Item(fuzz::FuzzInput& input) {
    std::string text = input.PrefixedText(12);
    static constexpr char kLetters[] = "aAbBcCzZ _.\x80\xff\0\x01";
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xF0) {
            c = kLetters[byte - 0xF0];
        }
    }
    return text;
}

std::int32_t Index(std::uint8_t byte) {
    switch (byte) {
    case 0xFF:
        return -1;
    case 0xFE:
        return std::numeric_limits<std::int32_t>::min();
    case 0xFD:
        return std::numeric_limits<std::int32_t>::max();
    default:
        return static_cast<std::int32_t>(byte) - 4;
    }
}

std::int32_t ModelFind(const std::vector<std::string>& items, std::int32_t after,
                       std::string_view text, bool exact) {
    const auto count = static_cast<std::int64_t>(items.size());
    const std::int64_t start = after < 0 || after >= count ? 0 : std::int64_t{after} + 1;
    for (std::int64_t k = 0; k < count; ++k) {
        const std::string& item = items[static_cast<std::size_t>((start + k) % count)];
        if (exact ? platform::EqualNoCase(item, text) : platform::StartsWithNoCase(item, text)) {
            return static_cast<std::int32_t>((start + k) % count);
        }
    }
    return platform::LB_ERR;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.Byte();
    const bool sorted = (flags & 1) != 0;
    const bool combo = (flags & 2) != 0;
    const std::size_t item_count = input.Byte() % 48;

    ui::ListBox list(sorted);
    std::vector<std::string> added;
    for (std::size_t i = 0; i < item_count; ++i) {
        added.push_back(Item(input));
        list.AddItem(added.back());
    }

    // The list holds what was added: in order when unsorted, in the list's order when sorted.
    const std::vector<std::string> items = list.items();
    if (static_cast<std::size_t>(list.count()) != added.size() || items.size() != added.size()) {
        __builtin_trap();
    }
    if (sorted) {
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (platform::CompareNoCase(items[i - 1], items[i]) > 0) {
                __builtin_trap();
            }
        }
        std::vector<std::string> a = added;
        std::vector<std::string> b = items;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) {
            __builtin_trap();
        }
    } else if (items != added) {
        __builtin_trap();
    }

    platform::WindowRegistry registry;
    const platform::HWND window =
        registry.Register(list, combo ? platform::WindowRegistry::Kind::kComboBox
                                      : platform::WindowRegistry::Kind::kListBox);
    const std::uint32_t find_prefix = combo ? platform::CB_FINDSTRING : platform::LB_FINDSTRING;
    const std::uint32_t find_exact =
        combo ? platform::CB_FINDSTRINGEXACT : platform::LB_FINDSTRINGEXACT;
    const std::uint32_t text_length = combo ? platform::CB_GETLBTEXTLEN : platform::LB_GETTEXTLEN;

    while (!input.empty()) {
        const std::uint8_t what = input.Byte();
        const std::int32_t after = Index(input.Byte());
        // Either a text of its own or one of the items, maybe cut short.
        std::string text = Item(input);
        if ((what & 2) != 0 && !items.empty()) {
            text = items[text.size() % items.size()].substr(0, (what >> 2) % 8);
        }
        const bool exact = (what & 1) != 0;
        const platform::LRESULT found =
            registry.SendMessageA(window, exact ? find_exact : find_prefix, after, text.c_str());
        // The message sees the text up to its first NUL.
        if (found != ModelFind(items, after, std::string_view(text.c_str()), exact)) {
            __builtin_trap();
        }

        const platform::LRESULT length = registry.SendMessageA(window, text_length, after, nullptr);
        const bool names_item = after >= 0 && static_cast<std::size_t>(after) < items.size();
        if (length != (names_item ? static_cast<platform::LRESULT>(
                                        items[static_cast<std::size_t>(after)].size())
                                  : platform::LB_ERR)) {
            __builtin_trap();
        }
    }
    registry.Unregister(window);
    if (registry.SendMessageA(window, find_prefix, -1, "") != platform::LB_ERR) {
        __builtin_trap();
    }
    return 0;
}

#include "platform/window_registry.h"

#include "platform/list_order.h"

#include <string_view>
#include <utility>

namespace tarvel::platform {
namespace {

enum class Match { kPrefix, kExact };

bool Matches(const std::string& item, std::string_view text, Match match) {
    return match == Match::kPrefix ? StartsWithNoCase(item, text) : EqualNoCase(item, text);
}

// The first index in [from, to) whose item matches, or -1, looking at each item.
std::int64_t ScanForMatch(const ListBoxTarget& list, std::int64_t from, std::int64_t to,
                          std::string_view text, Match match) {
    for (std::int64_t i = from; i < to; ++i) {
        if (Matches(list.ItemText(i), text, match)) {
            return i;
        }
    }
    return -1;
}

// In a sorted list every match lies in one run that begins where text would be inserted.
std::int64_t FirstNotBefore(const ListBoxTarget& list, std::string_view text) {
    std::int64_t low = 0;
    std::int64_t high = list.ItemCount();
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (CompareNoCase(list.ItemText(middle), text) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The search of the find messages: the items after `after` to the last, then from the top up to
// and including `after`; the whole list from the top when `after` is -1 (or names no item).
std::int64_t Find(const ListBoxTarget& list, std::int32_t after, std::string_view text,
                  Match match) {
    const std::int64_t count = list.ItemCount();
    const std::int64_t start = after < 0 || after >= count ? 0 : std::int64_t{after} + 1;
    if (!list.Sorted()) {
        const std::int64_t found = ScanForMatch(list, start, count, text, match);
        return found >= 0 ? found : ScanForMatch(list, 0, start, text, match);
    }
    const std::int64_t run = FirstNotBefore(list, text);
    if (run >= count || !Matches(list.ItemText(run), text, match)) {
        return -1;
    }
    // The run is contiguous: the first match from start on is start itself when it lies in the
    // run, the run's first item when the run lies further on; else the search wraps to it.
    if (start <= run) {
        return run;
    }
    if (start < count && Matches(list.ItemText(start), text, match)) {
        return start;
    }
    return run;
}

} // namespace

HWND WindowRegistry::Register(const ListBoxTarget& control, Kind kind) {
    const HWND handle = next_handle_;
    next_handle_ += 4;
    windows_[handle] = Entry{&control, kind, {}};
    return handle;
}

void WindowRegistry::Unregister(HWND window) {
    windows_.erase(window);
}

void WindowRegistry::Forward(HWND window, Forwarder forwarder) {
    if (const auto found = windows_.find(window); found != windows_.end()) {
        found->second.forwarder = std::move(forwarder);
    }
}

LRESULT WindowRegistry::SendMessageA(HWND window, std::uint32_t message, std::int32_t wParam,
                                     const char* lParam) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) {
        return LB_ERR;
    }
    if (found->second.forwarder) {
        return found->second.forwarder(message, wParam, lParam);
    }
    const ListBoxTarget& list = *found->second.control;
    const bool combo = found->second.kind == Kind::kComboBox;
    const std::uint32_t find_prefix = combo ? CB_FINDSTRING : LB_FINDSTRING;
    const std::uint32_t find_exact = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
    const std::uint32_t text_length = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;

    if (message == find_prefix || message == find_exact) {
        if (lParam == nullptr) {
            return LB_ERR;
        }
        const Match match = message == find_prefix ? Match::kPrefix : Match::kExact;
        return static_cast<LRESULT>(Find(list, wParam, lParam, match));
    }
    if (message == text_length) {
        if (wParam < 0 || wParam >= list.ItemCount()) {
            return LB_ERR;
        }
        return static_cast<LRESULT>(list.ItemText(wParam).size());
    }
    return LB_ERR;
}

} // namespace tarvel::platform

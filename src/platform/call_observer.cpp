/*
 * Hands a misuse to the observer and returns, even in a debug build; without an observer, NDEBUG
 * decides between stopping and silence.
 */
#include "platform/call_observer.h"

#include <cassert>
#include <cstdio>

namespace tarvel::platform {

void ReportMisuse(CallObserver* observer, const std::string& text) {
    if (observer != nullptr) {
        observer->Misused(text);
        return;
    }
#ifndef NDEBUG
    std::fprintf(stderr, "misuse of a Win32 call: %s\n", text.c_str());
#endif
    assert(false && "misuse of a Win32 call");
}

} // namespace tarvel::platform

#pragma once
// CallObserver watches the Win32 calls that this layer's Menus, CommonDialogs, GlobalMemory and
// Shell answer: each call's name as it is made and each misuse with the reason. The window
// program sets none, so a session keeps nothing of its calls. A misuse is a programming error:
// with no observer set it stops a debug build, and a release build answers the call's failure
// value as before.

#include <string>
#include <string_view>

namespace tarvel::platform {

class CallObserver {
public:
    CallObserver() = default;
    CallObserver(const CallObserver&) = delete;
    CallObserver& operator=(const CallObserver&) = delete;
    virtual ~CallObserver() = default;

    virtual void Called(std::string_view /*name*/) {}
    virtual void Misused(std::string_view /*text*/) {}
};

// Tells observer about the misuse, or, without one, stops a debug build with the text.
void ReportMisuse(CallObserver* observer, const std::string& text);

} // namespace tarvel::platform

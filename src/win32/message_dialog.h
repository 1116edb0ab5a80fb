#pragma once
// The closing message of a run as a Win32 dialog: the text, the details (failed and
// binary-looking files) in a scrollable read-only box whose lines can be selected and copied,
// and OK; a warning icon when asked. It is never taller than the work area: the details box
// takes what room is left and scrolls. Modal to its owner.

#include "platform/desktop.h"
#include "win32/windows_api.h"

namespace tarvel::win32 {

// Shows the dialog titled "Tarvel" and returns when it is closed (OK, Return, Escape or the
// close button). owner may be null.
void ShowMessageDialog(HWND owner, const platform::Message& message);

} // namespace tarvel::win32

#pragma once
// What a file replaced in place carries besides its bytes, given to the copy that takes its
// place: its security descriptor (its access control list always, its owner and group where the
// user may give them), its attributes (hidden, system, archive, not indexed, ...), its creation
// time and its alternate data streams, as ReplaceFileW keeps them on NTFS. It does not rename
// anything: the copy still takes the file's name by the rename of its open handle.

#include "files/result.h"

namespace tarvel::files {

class InputFile;
class OutputFile;
class SystemCalls;

// After the copy's last write (a write would mark it archived again). Anything that cannot be
// kept refuses the file, which is then left as it was; the reason names what and why.
Status KeepWhatTheFileCarries(SystemCalls& calls, const InputFile& in, OutputFile& out);

} // namespace tarvel::files

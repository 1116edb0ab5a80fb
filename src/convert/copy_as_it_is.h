#pragma once
// A copy that is its input byte for byte, made as the converters make theirs: whole or not at
// all, with the input's permission bits less the umask, the hand-overs of the message loop and
// the output guard's checks (see mod_tarvel.h). For `tarvel fix -o`, whose files with nothing to
// change still belong in the mirrored tree. Outcome::looks_binary says whether a NUL was met.

#include "convert/mod_tarvel.h"

#include <string>

namespace tarvel::convert {

files::Result<Outcome> CopyAsItIs(const std::string& input_path, const std::string& output_path,
                                  ConvertServices& services);

} // namespace tarvel::convert

#pragma once
// The converters of `tarvel fix`: every line break of a file, whatever it is (a CR LF pair, a
// lone LF, a lone CR), becomes the one line break asked for, so that a file of mixed or classic
// Mac line breaks is mended in one pass. The whole-output, in-place and encoding rules are those
// of mod_tarvel.h; ConvertServices::add_final_line_break adds a missing last line break.

#include "convert/mod_tarvel.h"

#include <string>

namespace tarvel::convert {

// kUnix: LF; kDos: CR LF.
enum class LineBreak { kUnix, kDos };

files::Result<Outcome> ConvertToLineBreak(LineBreak target, const std::string& input_path,
                                          const std::string& output_path,
                                          ConvertServices& services);

files::Result<Outcome> ConvertToLineBreakInPlace(LineBreak target, const std::string& path,
                                                 ConvertServices& services);

} // namespace tarvel::convert

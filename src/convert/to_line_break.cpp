#include "convert/to_line_break.h"

namespace tarvel::convert {

// CR LF's converter already makes every LF and every CR a pair; the LF one keeps lone CRs for
// now.
files::Result<Outcome> ConvertToLineBreak(LineBreak target, const std::string& input_path,
                                          const std::string& output_path,
                                          ConvertServices& services) {
    switch (target) {
    case LineBreak::kUnix:
        return ConvertCrLfToLf(input_path, output_path, services);
    case LineBreak::kDos:
        return ConvertLfToCrLf(input_path, output_path, services);
    }
    return ConvertCrLfToLf(input_path, output_path, services);
}

files::Result<Outcome> ConvertToLineBreakInPlace(LineBreak target, const std::string& path,
                                                 ConvertServices& services) {
    switch (target) {
    case LineBreak::kUnix:
        return ConvertCrLfToLfInPlace(path, services);
    case LineBreak::kDos:
        return ConvertLfToCrLfInPlace(path, services);
    }
    return ConvertCrLfToLfInPlace(path, services);
}

} // namespace tarvel::convert

#pragma once
// A conversion chosen for each entry rather than by the form's direction: batch mode's fix, which
// gives every file the line break its policy wants. It may be called on several threads at once.
// An Outcome with `unchanged` set counts the entry as unchanged (a copy made byte for byte).

#include "convert/mod_tarvel.h"

#include <functional>
#include <string>

namespace tarvel::ui {

using EntryConversion = std::function<files::Result<convert::Outcome>(
    const std::string& input_path, const std::string& output_path,
    convert::ConvertServices& services)>;

// The entry's own conversion where there is one (own may be null or empty), else LF to CR LF or
// CR LF to LF.
inline files::Result<convert::Outcome> ConvertEntry(const EntryConversion* own, bool lf_to_crlf,
                                                    const std::string& input_path,
                                                    const std::string& output_path,
                                                    convert::ConvertServices& services) {
    if (own != nullptr && *own) {
        return (*own)(input_path, output_path, services);
    }
    return lf_to_crlf ? convert::ConvertLfToCrLf(input_path, output_path, services)
                      : convert::ConvertCrLfToLf(input_path, output_path, services);
}

} // namespace tarvel::ui

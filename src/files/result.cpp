#include "files/result.h"

#include <cstring>

namespace tarvel::files {

std::string Error::Message() const {
    std::string text = "cannot " + operation;
    if (!path.empty()) {
        text += " '" + path + "'";
    }
    text += ": " + reason;
    return text;
}

Error SystemError(std::string operation, std::string path, int errno_value) {
    return Error{std::move(operation), std::move(path), std::strerror(errno_value)};
}

} // namespace tarvel::files

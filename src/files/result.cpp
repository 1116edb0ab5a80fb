#include "files/result.h"

#include <cstring>

namespace tarvel::files {

std::string Error::Message() const {
    return Message([](std::string_view text) { return "'" + std::string(text) + "'"; });
}

std::string Error::Message(const std::function<std::string(std::string_view)>& quote_path) const {
    std::string text = "cannot " + operation;
    if (!path.empty()) {
        text += " " + quote_path(path);
    }
    text += ": " + reason;
    return text;
}

Error SystemError(std::string operation, std::string path, int errno_value) {
    return Error{std::move(operation), std::move(path), std::strerror(errno_value)};
}

} // namespace tarvel::files

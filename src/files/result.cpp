#include "files/result.h"

#include <cstring>

namespace tarvel::files {

// Built by appending: GCC 12 warns (-Wrestrict, a false alarm) on a chain of string additions
// here in optimised builds.
std::string Error::Message() const {
    return Message([](std::string_view text) {
        std::string quoted;
        quoted.reserve(text.size() + 2);
        return quoted.append(1, '\'').append(text).append(1, '\'');
    });
}

std::string Error::Message(const std::function<std::string(std::string_view)>& quote_path) const {
    std::string text = "cannot ";
    text.append(operation);
    if (!path.empty()) {
        text.append(" ").append(quote_path(path));
    }
    return text.append(": ").append(reason);
}

Error SystemError(std::string operation, std::string path, int errno_value) {
    return Error{std::move(operation), std::move(path), std::strerror(errno_value), errno_value};
}

} // namespace tarvel::files

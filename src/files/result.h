#pragma once
// Expected failures as values: an Error names the operation, the path and the system's reason,
// and is formatted once for the user ("cannot open 'a.txt': No such file or directory").
// Result<T> holds either a value or an Error; Status is a Result without a value.

#include <cassert>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarvel::files {

struct Error {
    std::string operation; // a verb: "open", "read", "create", "write", "close", ...
    std::string path;
    std::string reason;  // the system's words, or our own for a refusal
    int errno_value = 0; // the system's errno, where it gave the reason

    // "cannot open 'a.txt': No such file or directory"
    [[nodiscard]] std::string Message() const;
    // The same, with the path as quote_path writes it (quotes included), for a caller that must
    // keep a name from driving a terminal.
    [[nodiscard]] std::string
    Message(const std::function<std::string(std::string_view)>& quote_path) const;
};

// An Error from an errno value, with the system's text for it.
[[nodiscard]] Error SystemError(std::string operation, std::string path, int errno_value);

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}     // NOLINT: implicit by design
    Result(Error error) : state_(std::move(error)) {} // NOLINT: implicit by design

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok() && "value() of a failed Result");
        return std::get<T>(state_);
    }
    const T& value() const& {
        assert(ok() && "value() of a failed Result");
        return std::get<T>(state_);
    }
    T&& value() && {
        assert(ok() && "value() of a failed Result");
        return std::get<T>(std::move(state_));
    }
    const Error& error() const {
        assert(!ok() && "error() of a successful Result");
        return std::get<Error>(state_);
    }

private:
    std::variant<T, Error> state_;
};

class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {} // NOLINT: implicit by design

    [[nodiscard]] bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        assert(!ok() && "error() of a successful Status");
        return *error_;
    }

private:
    std::optional<Error> error_;
};

} // namespace tarvel::files

#pragma once
// Standard output and standard error of the Windows program. Text is UTF-8 inside; a console
// gets it as UTF-16 through WriteConsoleW, so names of any language show whatever the console's
// code page, and a file or a pipe gets the UTF-8 bytes as they are. A failed write is kept, as
// on POSIX, and what is written after it is dropped.

#include <array>
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

namespace tarvel::app {

class ConsoleBuffer final : public std::streambuf {
public:
    // which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    explicit ConsoleBuffer(unsigned long which);
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

    // The Win32 error code of the first write that failed, or 0.
    [[nodiscard]] unsigned long error() const { return error_; }
    [[nodiscard]] bool is_console() const { return console_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes out what is buffered but an unfinished UTF-8 character at its end (unless all);
    // false once a write has failed.
    bool Drain(bool all);
    bool WriteBytes(const char* bytes, std::size_t count);
    // Calls write(units, n, &put) until every unit is written; false, with error_ set, if not.
    template <class Unit, class Write>
    bool WriteWhole(const Unit* units, std::size_t count, Write write);

    void* handle_;
    bool console_ = false;
    unsigned long error_ = 0;
    std::array<char, 8192> buffer_{};
};

class ConsoleStream {
public:
    explicit ConsoleStream(unsigned long which) : buffer_(which), stream_(&buffer_) {}

    [[nodiscard]] std::ostream& stream() { return stream_; }
    [[nodiscard]] bool is_console() const { return buffer_.is_console(); }
    // Writes out what is buffered; answers the Win32 error of the first failed write, or 0.
    [[nodiscard]] unsigned long Close();

private:
    ConsoleBuffer buffer_;
    std::ostream stream_;
};

} // namespace tarvel::app

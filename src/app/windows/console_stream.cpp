/*
 * Collects UTF-8 text in a fixed buffer and hands it to a Win32 handle, as UTF-16 for a console
 * and as plain bytes otherwise. A full buffer and a flush both end in Drain, which empties the
 * buffer even when writing fails, so that output after the first error is dropped and error_ keeps
 * that first code. Close has to be called before the stream goes away, since no destructor here
 * flushes.
 */
#include "app/windows/console_stream.h"

#include "files/windows/wide_text.h"

#include <algorithm>
#include <string_view>
#include <windows.h>

namespace tarvel::app {
namespace {

// How many bytes at the end of text start a UTF-8 character that is not complete yet.
std::size_t UnfinishedTail(std::string_view text) {
    // Three bytes back are enough, as the longest character has four. A text ending in E2 82 gives
    // 2: 82 is passed over, and E2 asks for three bytes where two are there.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0U) == 0x80U) {
            continue; // a continuation byte: look further back
        }
        std::size_t length = 1;
        if ((byte & 0xE0U) == 0xC0U) {
            length = 2;
        } else if ((byte & 0xF0U) == 0xE0U) {
            length = 3;
        } else if ((byte & 0xF8U) == 0xF0U) {
            length = 4;
        }
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

template <class Unit, class Write>
bool ConsoleBuffer::WriteWhole(const Unit* units, std::size_t count, Write write) {
    for (std::size_t at = 0; at < count;) {
        DWORD put = 0;
        if (!write(units + at, static_cast<DWORD>(count - at), &put)) {
            error_ = GetLastError();
            return false;
        }
        // A write that succeeds but takes nothing would keep this loop going forever, so it counts
        // as a failure.
        if (put == 0) {
            error_ = ERROR_WRITE_FAULT;
            return false;
        }
        at += put;
    }
    return true;
}

ConsoleBuffer::ConsoleBuffer(unsigned long which) : handle_(GetStdHandle(which)) {
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is how redirected output is told from a
    // console.
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
               GetConsoleMode(handle_, &mode) != 0;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (!Drain(false)) {
        return traits_type::eof();
    }
    // There is room for c now: at most three bytes stayed in the buffer.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int ConsoleBuffer::sync() {
    // A flush holds nothing back, so even an unfinished character goes out.
    return Drain(true) ? 0 : -1;
}

bool ConsoleBuffer::Drain(bool all) {
    const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t kept = all ? 0 : UnfinishedTail(held);
    const bool written = error_ == 0 && WriteBytes(held.data(), held.size() - kept);
    // The unfinished character moves to the front, to be completed by what follows.
    std::copy(held.end() - static_cast<std::ptrdiff_t>(kept), held.end(), buffer_.data());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(kept));
    return written;
}

bool ConsoleBuffer::WriteBytes(const char* bytes, std::size_t count) {
    // Comes before the look at the handle, so a flush with nothing to write is no error in a
    // process without a standard output.
    if (count == 0) {
        return true;
    }
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
        error_ = ERROR_INVALID_HANDLE;
        return false;
    }
    if (console_) {
        const std::wstring wide = files::Widened(std::string_view(bytes, count));
        return WriteWhole(wide.data(), wide.size(), [this](const wchar_t* at, DWORD n, DWORD* put) {
            return WriteConsoleW(handle_, at, n, put, nullptr);
        });
    }
    return WriteWhole(bytes, count, [this](const char* at, DWORD n, DWORD* put) {
        return WriteFile(handle_, at, n, put, nullptr);
    });
}

unsigned long ConsoleStream::Close() {
    stream_.flush();
    return buffer_.error();
}

} // namespace tarvel::app

#pragma once
// CommonDialogs answers the open-files call of the common dialog library: GetOpenFileNameA reads
// an OPENFILENAMEA structure (76 bytes) whose strings and file buffer live in a GlobalMemory,
// shows the Desktop's open-files chooser and writes the chosen files into the file buffer in the
// Explorer format; CommDlgExtendedError tells why a call answered 0. An answer too large for the
// file buffer is kept until a call with a large enough buffer collects it. It offers no custom
// filter, no hook, no dialog template, no default extension and no old-style (space-separated)
// multiple selection; those are misuses.

#include "platform/call_observer.h"
#include "platform/desktop.h"
#include "platform/global_memory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::platform {

inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x0000'0004;
inline constexpr std::uint32_t OFN_ENABLEHOOK = 0x0000'0020;
inline constexpr std::uint32_t OFN_ENABLETEMPLATE = 0x0000'0040;
inline constexpr std::uint32_t OFN_ENABLETEMPLATEHANDLE = 0x0000'0080;
inline constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x0000'0200;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x0000'1000;
inline constexpr std::uint32_t OFN_NONETWORKBUTTON = 0x0002'0000;
inline constexpr std::uint32_t OFN_EXPLORER = 0x0008'0000;
inline constexpr std::uint32_t OFN_LONGNAMES = 0x0020'0000;

// The answers of CommDlgExtendedError used here.
inline constexpr std::uint32_t CDERR_STRUCTSIZE = 0x0001;
inline constexpr std::uint32_t CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr std::uint32_t FNERR_BUFFERTOOSMALL = 0x3003;

// OPENFILENAMEA: little-endian fields at these offsets, 32 bits wide except the two 16-bit
// offsets into the file buffer.
inline constexpr std::size_t kOpenFileNameLStructSize = 0;
inline constexpr std::size_t kOpenFileNameHwndOwner = 4;
inline constexpr std::size_t kOpenFileNameHInstance = 8;
inline constexpr std::size_t kOpenFileNameLpstrFilter = 12;
inline constexpr std::size_t kOpenFileNameLpstrCustomFilter = 16;
inline constexpr std::size_t kOpenFileNameNMaxCustFilter = 20;
inline constexpr std::size_t kOpenFileNameNFilterIndex = 24;
inline constexpr std::size_t kOpenFileNameLpstrFile = 28;
inline constexpr std::size_t kOpenFileNameNMaxFile = 32;
inline constexpr std::size_t kOpenFileNameLpstrFileTitle = 36;
inline constexpr std::size_t kOpenFileNameNMaxFileTitle = 40;
inline constexpr std::size_t kOpenFileNameLpstrInitialDir = 44;
inline constexpr std::size_t kOpenFileNameLpstrTitle = 48;
inline constexpr std::size_t kOpenFileNameFlags = 52;
inline constexpr std::size_t kOpenFileNameNFileOffset = 56;    // 16 bits
inline constexpr std::size_t kOpenFileNameNFileExtension = 58; // 16 bits
inline constexpr std::size_t kOpenFileNameLpstrDefExt = 60;
inline constexpr std::size_t kOpenFileNameLCustData = 64;
inline constexpr std::size_t kOpenFileNameLpfnHook = 68;
inline constexpr std::size_t kOpenFileNameLpTemplateName = 72;
inline constexpr std::size_t kOpenFileNameSize = 76;
static_assert(kOpenFileNameNFileOffset + 2 == kOpenFileNameNFileExtension);
static_assert(kOpenFileNameNFileExtension + 2 == kOpenFileNameLpstrDefExt);
static_assert(kOpenFileNameLpTemplateName + 4 == kOpenFileNameSize);

class CommonDialogs {
public:
    // The module handle that InstanceHandle() answers: where a Win32 DLL is commonly loaded.
    static constexpr std::uint32_t kInstanceHandle = 0x1000'0000;

    // Both must outlive the dialogs.
    CommonDialogs(GlobalMemory& memory, Desktop& desktop) : memory_(&memory), desktop_(&desktop) {}

    // The observer of every misuse from now on, or nullptr for none; it must outlive its use.
    void SetObserver(CallObserver* observer) { observer_ = observer; }

    // Shows the open-files chooser with the structure's owner, title, filter (the pair that
    // nFilterIndex picks, the first for 0 or an index beyond the list), initial folder and
    // flags; a string address of 0 stands for the empty text. On a choice it writes the answer
    // at the start of the file buffer (lpstrFile, nMaxFile bytes), leaving the buffer's other
    // bytes as they were: one file as its full path and a NUL; several as the folder, a NUL, each
    // name and a NUL, then one more NUL. It also stores nFileOffset and nFileExtension, and for
    // one file its name and a NUL in lpstrFileTitle when that buffer is given and large enough.
    // Answers non-zero then, and 0 for a cancel (a choice of no files counts as one).
    //
    // An answer that does not fit in nMaxFile bytes answers 0 with FNERR_BUFFERTOOSMALL: the
    // first two bytes of the buffer hold the size needed (at most 0xFFFF), RequiredFileBufferSize()
    // the full size, and the answer is kept. The next call with the same owner, title, filter,
    // initial folder and flags writes the kept answer without showing the chooser again; a call
    // with others drops it and shows the chooser.
    //
    // A structure of another size, an lStructSize other than 76, an unsupported field or flag,
    // an unreadable string, or a file or file-title buffer outside a locked block is a misuse:
    // nothing is shown and the answer is 0.
    [[nodiscard]] std::int32_t GetOpenFileNameA(std::span<std::uint8_t> open_file_name);

    // Why the last GetOpenFileNameA answered 0: 0 after a choice or a cancel,
    // FNERR_BUFFERTOOSMALL, CDERR_STRUCTSIZE for a wrong size, CDERR_DIALOGFAILURE for another
    // misuse.
    [[nodiscard]] std::uint32_t CommDlgExtendedError() const { return last_error_; }

    // The bytes, terminators included, that the kept answer needs; 0 when none is kept.
    [[nodiscard]] std::uint32_t RequiredFileBufferSize() const;
    [[nodiscard]] bool HasPendingFiles() const { return pending_.has_value(); }
    // Forgets the kept answer, for a caller that cannot offer a large enough buffer.
    void DiscardPendingFiles() { pending_.reset(); }

    [[nodiscard]] std::uint32_t InstanceHandle() const { return kInstanceHandle; }
    // The process's current directory; "" when it cannot be had.
    [[nodiscard]] std::string CurrentDirectory() const;

    // The bytes of the structure the last GetOpenFileNameA was given, as they were when it was
    // called; empty before the first call.
    [[nodiscard]] const std::vector<std::uint8_t>& last_open_file_name() const {
        return last_open_file_name_;
    }

private:
    // What a choice writes into the structure and its buffers.
    struct Answer {
        std::string file;                      // the file buffer's bytes, terminators included
        std::uint16_t file_offset = 0;         // nFileOffset
        std::uint16_t file_extension = 0;      // nFileExtension
        std::optional<std::string> file_title; // for one file: its name
    };
    struct Pending {
        OpenFilesRequest request;
        Answer answer;
    };

    [[nodiscard]] static Answer FormatAnswer(const ChosenFiles& files);
    // The request the structure describes, or nothing after reporting the misuse.
    std::optional<OpenFilesRequest> ReadRequest(std::span<const std::uint8_t> open_file_name);
    // The string at address, "" for address 0, or nothing after reporting why it is unreadable.
    std::optional<std::string> ReadText(std::uint32_t address, const char* field);
    // The buffer of size bytes at address, or nothing after reporting why it cannot be written.
    std::optional<std::span<std::uint8_t>> WritableBuffer(std::uint32_t address, std::uint32_t size,
                                                          const char* field);
    std::int32_t Misuse(std::uint32_t error, const std::string& text);

    GlobalMemory* memory_;
    Desktop* desktop_;
    std::optional<Pending> pending_;
    std::uint32_t last_error_ = 0;
    std::vector<std::uint8_t> last_open_file_name_;
    CallObserver* observer_ = nullptr;
};

} // namespace tarvel::platform

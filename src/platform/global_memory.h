#pragma once
// GlobalMemory is a 32-bit address space of this layer's own, with the global-heap calls of Win32
// (GlobalAlloc, GlobalLock, GlobalUnlock, GlobalFree, GlobalSize, RtlMoveMemory, lstrlenA) and
// checked byte access for the rest of the layer. It never hands out a host pointer as an address
// and never lets a misuse become undefined behaviour: each one is reported and answered with the
// Win32 failure value. It does not imitate GMEM_FIXED, discardable blocks or GlobalReAlloc.

#include "platform/call_observer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::platform {

inline constexpr std::uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr std::uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr std::uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A live block as the leak checks and tests see it.
struct BlockInfo {
    std::uint32_t handle = 0;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::uint32_t lock_count = 0;
};

// The 32-bit little-endian field at offset of a byte structure. The field must lie inside bytes.
[[nodiscard]] std::uint32_t LoadUint32Le(std::span<const std::uint8_t> bytes, std::size_t offset);
void StoreUint32Le(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

class GlobalMemory {
public:
    // Handles lie in [kFirstHandle, kFirstAddress), addresses in [kFirstAddress, kAddressLimit):
    // a handle is never mistaken for an address, and 0 is neither. Neither is ever reused, so a
    // stale handle or address is always recognised as such.
    static constexpr std::uint32_t kFirstHandle = 0x0001'0000;
    static constexpr std::uint32_t kHandleStep = 4;
    static constexpr std::uint32_t kFirstAddress = 0x0040'0000;
    static constexpr std::uint32_t kAddressLimit = 0x8000'0000;
    // Blocks start on this alignment and keep at least this many unused bytes between them.
    static constexpr std::uint32_t kBlockAlignment = 16;
    // Larger requests fail like an exhausted heap: nothing in the program needs more.
    static constexpr std::uint32_t kMaxBlockBytes = 16u << 20;
    // The fill of a block allocated without GMEM_ZEROINIT, so that code counting on zeros shows.
    static constexpr std::uint8_t kUninitialisedByte = 0xA5;

    GlobalMemory() = default;
    // Spans handed out point into the blocks: the space is neither copied nor moved.
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;

    // The observer of every misuse from now on, or nullptr for none; it must outlive its use.
    void SetObserver(CallObserver* observer) { observer_ = observer; }

    // A handle to a new block of bytes, or 0. flags must hold GMEM_MOVEABLE and may hold
    // GMEM_ZEROINIT; other bits are a misuse. A request beyond kMaxBlockBytes, or one that finds
    // the handles or addresses used up, fails without being a misuse.
    [[nodiscard]] std::uint32_t GlobalAlloc(std::uint32_t flags, std::uint32_t bytes);
    // The address of the block's first byte, counting one more lock; 0 for an unknown handle.
    // A block never moves, so every lock answers the same address.
    [[nodiscard]] std::uint32_t GlobalLock(std::uint32_t handle);
    // Counts one lock less. Non-zero while the block stays locked, 0 once it is unlocked; an
    // unknown handle or a block that was not locked is a misuse and answers 0.
    std::int32_t GlobalUnlock(std::uint32_t handle);
    // 0 once the block is gone; the handle itself for an unknown handle or a second free. As in
    // Win32, a locked block may be freed: that is no misuse, but freed_while_locked() counts it,
    // and the block's address is dead from then on.
    std::uint32_t GlobalFree(std::uint32_t handle);
    // The block's size in bytes; 0 for an unknown handle.
    [[nodiscard]] std::uint32_t GlobalSize(std::uint32_t handle);

    // Copies like memmove. Every address range must lie inside one locked block; otherwise
    // nothing is copied, the misuse is reported and the answer is false.
    bool RtlMoveMemory(std::uint32_t destination, std::span<const std::uint8_t> source);
    bool RtlMoveMemory(std::span<std::uint8_t> destination, std::uint32_t source);
    bool RtlMoveMemory(std::uint32_t destination, std::uint32_t source, std::uint32_t length);

    // The number of bytes before the first NUL at address. A string that runs to the block's end
    // without a NUL is a misuse and answers the bytes up to the end; an address outside every
    // locked block answers 0.
    [[nodiscard]] std::int32_t lstrlenA(std::uint32_t address);
    // The same string's bytes; nothing for an address outside every locked block.
    [[nodiscard]] std::optional<std::string> ReadString(std::uint32_t address);

    // count bytes from address, which must lie inside one locked block; an empty span otherwise.
    // The span stays valid until the block is freed.
    [[nodiscard]] std::span<std::uint8_t> Bytes(std::uint32_t address, std::uint32_t count);

    [[nodiscard]] std::size_t live_blocks() const { return blocks_.size(); }
    // The live blocks in address order.
    [[nodiscard]] std::vector<BlockInfo> blocks() const;
    [[nodiscard]] std::size_t freed_while_locked() const { return freed_while_locked_; }

private:
    struct Block {
        std::uint32_t address = 0;
        std::uint32_t lock_count = 0;
        std::vector<std::uint8_t> bytes;
    };

    // The live block of handle, or nullptr after reporting why there is none.
    Block* FindBlock(std::uint32_t handle, const char* operation);
    // The locked block holding [address, address + count), or nullptr after reporting why there
    // is none.
    Block* FindRange(std::uint32_t address, std::uint64_t count, const char* operation);
    // The bytes before the first NUL at address, up to the block's end (reported as a misuse);
    // nothing for an address outside every locked block.
    std::optional<std::size_t> StringLength(std::uint32_t address, const char* operation);
    void RecordMisuse(const std::string& text) { ReportMisuse(observer_, text); }

    std::map<std::uint32_t, Block> blocks_;             // by handle
    std::map<std::uint32_t, std::uint32_t> by_address_; // block address -> handle
    std::uint32_t next_handle_ = kFirstHandle;
    std::uint64_t next_address_ = kFirstAddress;
    std::size_t freed_while_locked_ = 0;
    CallObserver* observer_ = nullptr;
};

} // namespace tarvel::platform

/*
 * Simulates a movable global heap by keeping the bytes of each block in a vector and handing out
 * made-up 32-bit handles and addresses. Two maps hold the state: one owns the blocks by handle,
 * the other leads from a block's start address to its handle, and allocation and freeing must
 * change both together. Calls that take a handle go through FindBlock, calls that take an address
 * through FindRange, and these two report a bad argument before the caller answers its failure
 * value. A block must be locked before its bytes can be reached by address.
 */
#include "platform/global_memory.h"

#include "platform/hex.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tarvel::platform {
namespace {

std::string Call(const char* operation, std::uint32_t argument) {
    return std::string(operation) + "(" + Hex(argument) + ")";
}

// Works for any non-zero alignment: with 16, 1 becomes 16, 16 stays 16 and 17 becomes 32.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

std::uint32_t LoadUint32Le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    assert(offset <= bytes.size() && bytes.size() - offset >= 4 && "field outside the bytes");
    // Each byte is widened to unsigned before its shift; left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit. The bytes 04 03 02 01 load as 0x01020304.
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void StoreUint32Le(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    assert(offset <= bytes.size() && bytes.size() - offset >= 4 && "field outside the bytes");
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 2] = static_cast<std::uint8_t>(value >> 16);
    bytes[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GlobalMemory::GlobalAlloc(std::uint32_t flags, std::uint32_t bytes) {
    // The first test rejects bits outside GHND, the second rejects flags such as 0, which have no
    // foreign bit but lack GMEM_MOVEABLE.
    if ((flags & ~GHND) != 0 || (flags & GMEM_MOVEABLE) == 0) {
        RecordMisuse("GlobalAlloc(flags " + Hex(flags) + ", " + std::to_string(bytes) +
                     " bytes): only GMEM_MOVEABLE, with or without GMEM_ZEROINIT, is supported");
        return 0;
    }
    // An empty block counts as one byte, so it too gets an address of its own. The extra 16 bytes
    // form the gap after the block: requests of 0 and 16 bytes both take 32 addresses, one of 17
    // takes 48.
    const std::uint64_t footprint =
        RoundUp(std::max<std::uint64_t>(bytes, 1), kBlockAlignment) + kBlockAlignment;
    // Tested before either counter moves, so a refused request uses up no handle or address. The
    // sum is 64 bits wide and cannot wrap, even for a request near 4 GiB.
    if (bytes > kMaxBlockBytes || next_handle_ >= kFirstAddress ||
        next_address_ + footprint > kAddressLimit) {
        return 0;
    }
    const std::uint32_t handle = next_handle_;
    next_handle_ += kHandleStep;
    const auto address = static_cast<std::uint32_t>(next_address_);
    next_address_ += footprint;

    Block block;
    block.address = address;
    block.bytes.assign(bytes, (flags & GMEM_ZEROINIT) != 0 ? std::uint8_t{0} : kUninitialisedByte);
    blocks_.emplace(handle, std::move(block));
    by_address_.emplace(address, handle);
    return handle;
}

std::uint32_t GlobalMemory::GlobalLock(std::uint32_t handle) {
    Block* block = FindBlock(handle, "GlobalLock");
    if (block == nullptr) {
        return 0;
    }
    ++block->lock_count;
    return block->address;
}

std::int32_t GlobalMemory::GlobalUnlock(std::uint32_t handle) {
    Block* block = FindBlock(handle, "GlobalUnlock");
    if (block == nullptr) {
        return 0;
    }
    if (block->lock_count == 0) {
        RecordMisuse(Call("GlobalUnlock", handle) + ": the block is not locked");
        return 0;
    }
    --block->lock_count;
    // A block locked twice answers 1 to the first unlock and 0 to the second. That 0 is also the
    // failure value, so only the observer tells the two apart.
    return block->lock_count > 0 ? 1 : 0;
}

std::uint32_t GlobalMemory::GlobalFree(std::uint32_t handle) {
    Block* block = FindBlock(handle, "GlobalFree");
    if (block == nullptr) {
        return handle;
    }
    if (block->lock_count > 0) {
        ++freed_while_locked_;
    }
    // The address entry goes first because block points into blocks_ and is dangling after the
    // second erase.
    by_address_.erase(block->address);
    blocks_.erase(handle);
    return 0;
}

std::uint32_t GlobalMemory::GlobalSize(std::uint32_t handle) {
    const Block* block = FindBlock(handle, "GlobalSize");
    return block == nullptr ? 0 : static_cast<std::uint32_t>(block->bytes.size());
}

bool GlobalMemory::RtlMoveMemory(std::uint32_t destination, std::span<const std::uint8_t> source) {
    Block* block = FindRange(destination, source.size(), "RtlMoveMemory to");
    if (block == nullptr) {
        return false;
    }
    if (!source.empty()) {
        std::memmove(block->bytes.data() + (destination - block->address), source.data(),
                     source.size());
    }
    return true;
}

bool GlobalMemory::RtlMoveMemory(std::span<std::uint8_t> destination, std::uint32_t source) {
    const Block* block = FindRange(source, destination.size(), "RtlMoveMemory from");
    if (block == nullptr) {
        return false;
    }
    if (!destination.empty()) {
        std::memmove(destination.data(), block->bytes.data() + (source - block->address),
                     destination.size());
    }
    return true;
}

bool GlobalMemory::RtlMoveMemory(std::uint32_t destination, std::uint32_t source,
                                 std::uint32_t length) {
    // Both ranges are looked up before either result is tested, so a call with two bad ranges
    // reports both. The lookups do not change the maps, so the first pointer stays valid.
    Block* to = FindRange(destination, length, "RtlMoveMemory to");
    const Block* from = FindRange(source, length, "RtlMoveMemory from");
    if (to == nullptr || from == nullptr) {
        return false;
    }
    if (length > 0) {
        std::memmove(to->bytes.data() + (destination - to->address),
                     from->bytes.data() + (source - from->address), length);
    }
    return true;
}

std::int32_t GlobalMemory::lstrlenA(std::uint32_t address) {
    const std::optional<std::size_t> length = StringLength(address, "lstrlenA");
    return length ? static_cast<std::int32_t>(*length) : 0;
}

std::optional<std::string> GlobalMemory::ReadString(std::uint32_t address) {
    const std::optional<std::size_t> length = StringLength(address, "ReadString");
    if (!length) {
        return std::nullopt;
    }
    // StringLength has already found the block and its lock, and the length ends within the block,
    // so this lookup succeeds, also for an empty string.
    const std::span<const std::uint8_t> bytes = Bytes(address, static_cast<std::uint32_t>(*length));
    return std::string(bytes.begin(), bytes.end());
}

std::span<std::uint8_t> GlobalMemory::Bytes(std::uint32_t address, std::uint32_t count) {
    Block* block = FindRange(address, count, "Bytes");
    if (block == nullptr) {
        return {};
    }
    return std::span<std::uint8_t>(block->bytes).subspan(address - block->address, count);
}

std::vector<BlockInfo> GlobalMemory::blocks() const {
    std::vector<BlockInfo> infos;
    infos.reserve(by_address_.size());
    // Walking by_address_ gives the address order; at() relies on both maps listing the same
    // blocks.
    for (const auto& [address, handle] : by_address_) {
        const Block& block = blocks_.at(handle);
        infos.push_back(
            {handle, address, static_cast<std::uint32_t>(block.bytes.size()), block.lock_count});
    }
    return infos;
}

GlobalMemory::Block* GlobalMemory::FindBlock(std::uint32_t handle, const char* operation) {
    if (auto found = blocks_.find(handle); found != blocks_.end()) {
        return &found->second;
    }
    std::string why;
    // Handles are issued in steps of 4 and not reused, so one that was issued but is no longer in
    // the map must have been freed. After two allocations next_handle_ is 0x10008: a missing
    // 0x10004 was freed, while 0x10002 was never issued.
    if (handle >= kFirstHandle && handle < next_handle_ &&
        (handle - kFirstHandle) % kHandleStep == 0) {
        why = "the block was already freed";
    } else if (handle >= kFirstAddress) {
        why = "that is an address, not a handle";
    } else {
        why = "not a handle of this memory";
    }
    RecordMisuse(Call(operation, handle) + ": " + why);
    return nullptr;
}

GlobalMemory::Block* GlobalMemory::FindRange(std::uint32_t address, std::uint64_t count,
                                             const char* operation) {
    const std::string call =
        Call(operation, address) + " for " + std::to_string(count) + " bytes: ";
    // upper_bound finds the first block starting above address, so the one before it is the only
    // block that can hold it. With none before it, address lies below every live block.
    auto holder = by_address_.upper_bound(address);
    if (holder == by_address_.begin()) {
        RecordMisuse(call + "no live block holds that address");
        return nullptr;
    }
    --holder;
    Block& block = blocks_.at(holder->second);
    const std::uint64_t end = std::uint64_t{block.address} + block.bytes.size();
    // The end of a block is a valid place for an empty range only.
    if (address > end || (address == end && count > 0)) {
        RecordMisuse(call + "no live block holds that address");
        return nullptr;
    }
    // count is 64 bits wide, so the sum cannot wrap round and pass as a small address.
    if (address + count > end) {
        RecordMisuse(call + "crosses the end of the block at " + Hex(block.address) + " (" +
                     std::to_string(block.bytes.size()) + " bytes)");
        return nullptr;
    }
    if (block.lock_count == 0) {
        RecordMisuse(call + "the block of handle " + Hex(holder->second) + " is not locked");
        return nullptr;
    }
    return &block;
}

std::optional<std::size_t> GlobalMemory::StringLength(std::uint32_t address,
                                                      const char* operation) {
    // An empty range checks only that address lies in a locked block or at its end, since the
    // length is not known yet. At the end itself the search finds no NUL, which is reported, and
    // the length is 0.
    const Block* block = FindRange(address, 0, operation);
    if (block == nullptr) {
        return std::nullopt;
    }
    const auto first = block->bytes.begin() + static_cast<std::ptrdiff_t>(address - block->address);
    const auto nul = std::find(first, block->bytes.end(), std::uint8_t{0});
    if (nul == block->bytes.end()) {
        RecordMisuse(Call(operation, address) + ": the string runs to the end of its block at " +
                     Hex(block->address) + " without a NUL");
    }
    return static_cast<std::size_t>(nul - first);
}

} // namespace tarvel::platform

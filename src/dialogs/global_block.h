#pragma once
// A block of global memory held by a dialog procedure: allocated movable and zeroed, locked while
// it is held, and unlocked and freed once, by Release() or at the end of its scope should anything
// leave early. Holds no text of its own; what goes into the block is the caller's business.

#include "platform/global_memory.h"

#include <cassert>
#include <cstdint>

namespace tarvel::dialogs {

class GlobalBlock {
public:
    explicit GlobalBlock(platform::GlobalMemory& memory) : memory_(&memory) {}
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    GlobalBlock(GlobalBlock&& other) noexcept
        : memory_(other.memory_), handle_(other.handle_), locked_(other.locked_) {
        other.handle_ = 0;
        other.locked_ = false;
    }
    GlobalBlock& operator=(GlobalBlock&&) = delete;
    ~GlobalBlock() { Release(); }

    // Allocates size bytes with GMEM_MOVEABLE | GMEM_ZEROINIT and locks them. Answers the block's
    // address, or 0 when the block cannot be had. A block held already must be released first.
    [[nodiscard]] std::uint32_t Allocate(std::uint32_t size) {
        assert(handle_ == 0 && "the block is still held");
        handle_ = memory_->GlobalAlloc(platform::GHND, size);
        if (handle_ == 0) {
            return 0;
        }
        const std::uint32_t address = memory_->GlobalLock(handle_);
        locked_ = address != 0;
        return address;
    }

    void Release() {
        if (handle_ == 0) {
            return;
        }
        if (locked_) {
            memory_->GlobalUnlock(handle_);
            locked_ = false;
        }
        memory_->GlobalFree(handle_);
        handle_ = 0;
    }

    [[nodiscard]] platform::GlobalMemory& memory() const { return *memory_; }

private:
    platform::GlobalMemory* memory_;
    std::uint32_t handle_ = 0;
    bool locked_ = false;
};

} // namespace tarvel::dialogs

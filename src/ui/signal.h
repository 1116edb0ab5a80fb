#pragma once
// A list of callbacks raised together: how a control model tells its handler and its widget that
// something changed. Single-threaded. A widget that may go away before its model disconnects its
// callbacks by the id Connect answered.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tarvel::ui {

class Signal {
public:
    using Slot = std::function<void()>;
    using Id = std::uint64_t;

    Id Connect(Slot slot) {
        slots_.push_back({next_id_, std::move(slot)});
        return next_id_++;
    }

    void Disconnect(Id id) {
        std::erase_if(slots_, [id](const Entry& entry) { return entry.id == id; });
    }

    void Emit() const {
        // A callback may connect or disconnect others: raise a copy.
        const std::vector<Entry> callbacks = slots_;
        for (const Entry& entry : callbacks) {
            entry.slot();
        }
    }

private:
    struct Entry {
        Id id;
        Slot slot;
    };
    std::vector<Entry> slots_;
    Id next_id_ = 1;
};

} // namespace tarvel::ui

#pragma once
// A list of callbacks raised together: how a control model tells its handler and its widget that
// something changed. Single-threaded; a callback may raise other signals but must not connect.

#include <functional>
#include <utility>
#include <vector>

namespace tarvel::ui {

class Signal {
public:
    using Slot = std::function<void()>;

    void Connect(Slot slot) { slots_.push_back(std::move(slot)); }

    void Emit() const {
        for (const Slot& slot : slots_) {
            slot();
        }
    }

private:
    std::vector<Slot> slots_;
};

} // namespace tarvel::ui

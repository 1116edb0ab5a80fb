#pragma once
// What the order of a run side by side tells when a worker halts to wait for entries before it,
// and when it goes on again: the run's descriptor share listens, as a halted worker closes no
// descriptor meanwhile; a test holds a worker there and acts while it waits.

namespace tarvel::ui {

class HaltedWorkers {
public:
    virtual ~HaltedWorkers() = default;
    virtual void Going() = 0;
    virtual void Halted() = 0;
};

} // namespace tarvel::ui

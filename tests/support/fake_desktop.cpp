#include "support/fake_desktop.h"

#include <utility>

namespace tarvel::testing {

void FakeDesktop::ProcessPendingEvents() {
    ++hand_overs_;
    if (every_) {
        every_();
    }
    if (auto action = actions_.find(hand_overs_); action != actions_.end()) {
        auto run = std::move(action->second);
        actions_.erase(action);
        run();
    }
}

void FakeDesktop::MessageBox(const std::string& text) { messages_.push_back(text); }

std::string FakeDesktop::TimeOfDay() {
    std::string time = times_.front();
    if (times_.size() > 1) {
        times_.pop_front();
    }
    return time;
}

void FakeDesktop::AtHandOver(std::int64_t k, std::function<void()> action) {
    actions_[hand_overs_ + k] = std::move(action);
}

void FakeDesktop::ScriptTimes(std::vector<std::string> times) {
    times_.assign(times.begin(), times.end());
}

} // namespace tarvel::testing

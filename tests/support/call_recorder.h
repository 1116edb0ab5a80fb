#pragma once
// An observer of the Win32 calls of src/platform that keeps what it is told, for the tests to
// read: call names, misuses, and the arguments of the menu calls that only hand something on.

#include "platform/menus.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::testing {

class CallRecorder final : public platform::MenusObserver {
public:
    // Observes each of watched (Menus, GlobalMemory, Shell, CommonDialogs) until its own end;
    // they must outlive it.
    template <class... Watched> explicit CallRecorder(Watched&... watched) {
        (Watch(watched), ...);
    }
    ~CallRecorder() override {
        for (const auto& stop : stops_) {
            stop();
        }
    }

    void Called(std::string_view name) override { calls_.emplace_back(name); }
    void Misused(std::string_view text) override { misuses_.emplace_back(text); }
    void Tracked(const platform::TrackCall& call) override { track_calls_.push_back(call); }
    void BroughtToForeground(platform::HWND hWnd) override { foreground_calls_.push_back(hWnd); }
    void Posted(const platform::PostedMessage& message) override {
        posted_messages_.push_back(message);
    }

    // The name of every call, in the order made.
    [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }
    [[nodiscard]] const std::vector<std::string>& misuses() const { return misuses_; }
    [[nodiscard]] const std::vector<platform::TrackCall>& track_calls() const {
        return track_calls_;
    }
    [[nodiscard]] const std::vector<platform::HWND>& foreground_calls() const {
        return foreground_calls_;
    }
    [[nodiscard]] const std::vector<platform::PostedMessage>& posted_messages() const {
        return posted_messages_;
    }

private:
    template <class Watched> void Watch(Watched& watched) {
        watched.SetObserver(this);
        stops_.emplace_back([&watched] { watched.SetObserver(nullptr); });
    }

    std::vector<std::function<void()>> stops_;
    std::vector<std::string> calls_;
    std::vector<std::string> misuses_;
    std::vector<platform::TrackCall> track_calls_;
    std::vector<platform::HWND> foreground_calls_;
    std::vector<platform::PostedMessage> posted_messages_;
};

} // namespace tarvel::testing

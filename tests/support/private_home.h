#pragma once
// A home of the test process's own: HOME and the XDG folders (configuration, data, cache, state
// and the private runtime folder) point into a fresh temporary folder while it lives, so that
// what a test, or a program it starts, keeps there (the file dialog's settings, say) never
// reaches the user's own files. It goes with everything in it at the end. Linux only.

#include <string>

namespace tarvel::testing {

class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    std::string path_;
};

} // namespace tarvel::testing

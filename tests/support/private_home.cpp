/*
 * Makes a fresh folder, then its subfolders, and sets the environment variables to them as it
 * goes. Whatever reads those variables must do so after the constructor has run. A failed step
 * prints its reason and aborts the process.
 */
#include "support/private_home.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace tarvel::testing {
namespace {

// Makes folder (mode) and points variable at it.
void PointAt(const char* variable, const std::string& folder, mode_t mode) {
    // mkdir makes one level only, so the parent must exist already; a folder that exists counts as
    // a failure.
    if (mkdir(folder.c_str(), mode) != 0) {
        std::perror(folder.c_str());
        std::abort();
    }
    setenv(variable, folder.c_str(), 1);
}

} // namespace

PrivateHome::PrivateHome() {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "tarvel-home-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::perror(pattern.c_str());
        std::abort();
    }
    path_ = name.data();
    setenv("HOME", path_.c_str(), 1);
    PointAt("XDG_CONFIG_HOME", path_ + "/.config", 0755);
    PointAt("XDG_DATA_HOME", path_ + "/.local", 0755);
    PointAt("XDG_CACHE_HOME", path_ + "/.cache", 0755);
    PointAt("XDG_STATE_HOME", path_ + "/.state", 0755);
    // Qt wants the runtime folder to be the user's alone.
    PointAt("XDG_RUNTIME_DIR", path_ + "/runtime", 0700);
}

PrivateHome::~PrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tarvel::testing

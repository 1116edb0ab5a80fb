/*
 * Makes a uniquely named folder under the system's temporary folder and removes the whole tree in
 * the destructor. The file helpers stand apart from the class and take full paths, such as those
 * operator/ builds. Reading and writing are binary, so line breaks reach the disk and come back
 * unchanged.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tarvel::testing {

TempFolder::TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
    // No mkdtemp: a fresh random name until one is free.
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("tarvel-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::error_code failed;
        // create_directory returns false for a name already taken as well as for an error, so both
        // lead to another try, up to 100.
        if (std::filesystem::create_directory(candidate, failed)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
#else
    std::string pattern = (base / "tarvel-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = name.data();
#endif
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Folders a test made unwritable must be opened up again before they can be removed.
    for (const auto& item : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        // is_directory and permissions both follow links, so without the symlink test a link to a
        // folder elsewhere would have that folder's permissions changed. The iterator yields a
        // folder before it descends into it, so the rights are added in time.
        if (item.is_directory(ignored) && !item.is_symlink(ignored)) {
            std::filesystem::permissions(item.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

// An absolute name replaces the folder's path instead of being appended to it.
std::string TempFolder::operator/(std::string_view name) const {
    return (path_ / name).string();
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows here too, since the stream stays in its failed state through the write.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    // The directory iterator gives names in no set order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

} // namespace tarvel::testing

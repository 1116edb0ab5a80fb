#pragma once
// A fresh folder for one test, removed with everything in it when the test ends, and the few
// file helpers the tests need.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // The path of name inside the folder, as text.
    [[nodiscard]] std::string operator/(std::string_view name) const;

private:
    std::filesystem::path path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] bool Exists(const std::string& path);
// The names in a folder, hidden ones too, sorted: a temporary left behind shows here.
[[nodiscard]] std::vector<std::string> FolderListing(const std::string& folder);

} // namespace tarvel::testing

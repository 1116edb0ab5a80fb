#pragma once
// What the Windows file layer's tests share: a folder of their own, files made and read there
// by UTF-8 names, and a folder's listing, hidden names included.

#include "faulty_windows_calls.h"
#include "files/file_access.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::testing {

inline std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline void PutFile(const std::string& path, std::string_view bytes) {
    std::ofstream file(Utf8Path(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file) << "cannot write " << path;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream file(Utf8Path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(Utf8Path(folder))) {
        names.push_back(Utf8Of(item.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

class WindowsFilesTest : public ::testing::Test {
protected:
    // The UTF-8 path of name in the test's folder, with Windows' separator.
    [[nodiscard]] std::string At(const std::string& name) const { return folder_ + "\\" + name; }

    files::OutputFolder OpenOut() {
        auto opened = files_.OpenFolder(folder_);
        EXPECT_TRUE(opened) << opened.error().Message();
        return std::move(opened).value();
    }

    // Converts nothing: writes bytes to the output `name` the way a run does, and publishes it.
    files::Status WriteOutput(files::OutputFolder& folder, const std::string& name,
                              std::string_view bytes, mode_t mode = 0644) {
        auto site = files_.LookAtOutput(folder, name, At(name));
        if (!site) {
            return site.error();
        }
        auto created = files_.CreateOutput(folder, name, At(name), mode,
                                           static_cast<std::int64_t>(bytes.size()),
                                           site.value().kind != files::OutputSite::Kind::kNothing);
        if (!created) {
            return created.error();
        }
        files::WholeOutput output = std::move(created).value();
        // In small pieces, as a converter writes: the buffer fills and is written many times.
        constexpr std::size_t kPiece = 1000;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            const std::size_t n = std::min(kPiece, bytes.size() - at);
            if (files::Status written = output.file().Write({data, n}); !written) {
                return written;
            }
        }
        return output.Publish();
    }

    TempFolder temp_;
    std::string folder_ = Utf8Of(temp_.path());
    FaultyWindowsCalls calls_;
    files::FileAccess files_{calls_, 4096};
};

} // namespace tarvel::testing

#pragma once
// What the Windows file layer's tests share: a folder of their own, files made and read there
// by UTF-8 names, a folder's listing, hidden names included, a file's security descriptor, and
// a conversion in place through the seam of faults.

#include "convert/mod_tarvel.h"
#include "faulty_windows_calls.h"
#include "files/file_access.h"
#include "files/windows/wide_text.h"
#include "support/fake_desktop.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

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

// The owner, group and access control list of the file at path in the system's notation (SDDL),
// or "" when they cannot be read.
inline std::string SecurityOf(const std::string& path) {
    constexpr SECURITY_INFORMATION kParts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = files::Widened(path);
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, kParts, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    std::string text;
    LPWSTR sddl = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kParts,
                                                             &sddl, nullptr)) {
        text = files::Narrowed(sddl);
        LocalFree(sddl);
    }
    LocalFree(descriptor);
    return text;
}

// Gives the file at path the access control list of sddl ("D:P(A;;FA;;;WD)").
inline bool SetAccessList(const std::string& path, const std::string& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            files::Widened(sddl).c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    const bool set =
        SetFileSecurityW(files::Widened(path).c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
    LocalFree(descriptor);
    return set;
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

    // The file `name` of the test's folder converted in place, CR LF to LF, as a run converts it.
    files::Result<convert::Outcome> ConvertInPlace(const std::string& name) {
        convert::ConvertServices services{.files = files_, .desktop = desktop_};
        return convert::ConvertCrLfToLfInPlace(At(name), services);
    }

    TempFolder temp_;
    std::string folder_ = Utf8Of(temp_.path());
    FaultyWindowsCalls calls_;
    files::FileAccess files_{calls_, 4096};
    FakeDesktop desktop_;
};

} // namespace tarvel::testing

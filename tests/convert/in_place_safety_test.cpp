// Converting a file in place never costs another program's work or the file's protection:
// another writer's change that lands while the file is converted is kept and the copy dropped;
// the copy carries the file's ACL (never the folder's default one) and extended attributes; a
// file that looks binary is left as it was unless asked; an append-only file or folder is
// refused before a copy is made; a temporary the folder will not let go of is named.

#include "converter_fixture.h"
#include "support/bytes_equal.h"
#include "support/reference_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tarvel::convert {
namespace {

using testing::BytesEqual;
using testing::Call;
using testing::FolderListing;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::WriteFile;

class InPlaceSafetyTest : public ConverterTest {
protected:
    files::Result<Outcome> ConvertInPlace(bool convert_binary = false) {
        files::FileAccess files(calls_, 4096);
        ConvertServices services{
            .files = files, .desktop = desktop_, .convert_binary_in_place = convert_binary};
        return ConvertCrLfToLfInPlace(in_, services);
    }

    // The raw ACL of path, or "" when it has none.
    static std::string AccessAcl(const std::string& path) {
        char value[512];
        const ssize_t got = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
        return got < 0 ? std::string{} : std::string(value, static_cast<std::size_t>(got));
    }

    // Runs a shell command of the test's own (setfacl, chattr); false when it is not there or
    // the file system refuses.
    static bool Shell(const std::string& command) {
        return std::system((command + " 2>/dev/null").c_str()) == 0;
    }
};

// Another program writes the file between the conversion's last write and its rename (held
// there by the seam, at the sync of the copy): the file keeps what that program made of it,
// the copy is dropped and nothing stays beside it.
TEST_F(InPlaceSafetyTest, AFileChangedWhileBeingConvertedIsLeftAsTheOtherWriterMadeIt) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> write;
        std::string after;
    };
    const std::string saved = folder_ / "saved.tmp";
    const std::vector<Case> cases = {
        {"a line appended",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
             ASSERT_EQ(3, write(fd, "3\r\n", 3));
             close(fd);
         },
         "1\r\n2\r\n3\r\n"},
        {"rewritten, the same length",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_EQ(1, pwrite(fd, "9", 1, 0));
             close(fd);
         },
         "9\r\n2\r\n"},
        {"an editor's save: a new file renamed over it",
         [&](const std::string& path) {
             WriteFile(saved, "new\r\n");
             ASSERT_EQ(0, rename(saved.c_str(), path.c_str()));
         },
         "new\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(in_, "1\r\n2\r\n");
        // Its modification time far back: a rewrite in the same tick of the kernel's coarse clock
        // would otherwise leave it as it was.
        const struct timespec long_ago[2] = {{978'307'200, 0}, {978'307'200, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, in_.c_str(), long_ago, 0));
        calls_.BeforeCall(Call::kSyncData, 1, [&] { c.write(in_); });
        const auto result = ConvertInPlace();
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().Message(),
                    HasSubstr("changed while being converted; left as it was"));
        EXPECT_TRUE(BytesEqual(c.after, ReadFile(in_)));
        EXPECT_EQ(std::vector<std::string>{"in.txt"}, FolderListing(folder_.path().string()));
        EXPECT_EQ(0, calls_.open_descriptors());
    }
}

// The copy has the file's ACL, byte for byte, and none where the file had none, whatever
// default the folder gives new files; a user attribute goes with it.
TEST_F(InPlaceSafetyTest, TheCopyKeepsTheFilesAclAndAttributesAndNotTheFoldersDefault) {
    if (!Shell("setfacl --version >/dev/null")) {
        GTEST_SKIP() << "setfacl is not installed";
    }
    const std::string folder = folder_.path().string();
    ASSERT_TRUE(Shell("setfacl -d -m u:nobody:rwx '" + folder + "'")) << "no ACLs here";
    struct Case {
        const char* what;
        const char* acl; // for setfacl -m, or nullptr
    };
    for (const Case c :
         {Case{"no ACL of its own", nullptr}, Case{"nobody may not read it", "u:nobody:---"},
          Case{"a group may write it", "g:adm:rw-"}}) {
        SCOPED_TRACE(c.what);
        std::remove(in_.c_str());
        WriteFile(in_, "1\r\n");
        // The folder's default became the file's own: a file of no ACL has it taken away.
        ASSERT_EQ(0, removexattr(in_.c_str(), "system.posix_acl_access"));
        ASSERT_EQ(0, chmod(in_.c_str(), 0640));
        if (c.acl != nullptr) {
            ASSERT_TRUE(Shell(std::string("setfacl -m ") + c.acl + " '" + in_ + "'"));
        }
        ASSERT_EQ(0, setxattr(in_.c_str(), "user.origin", "here", 4, 0));
        const std::string acl = AccessAcl(in_);
        struct stat before {};
        ASSERT_EQ(0, stat(in_.c_str(), &before));

        const auto result = ConvertInPlace();
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_EQ("1\n", ReadFile(in_));
        EXPECT_EQ(acl, AccessAcl(in_));
        EXPECT_EQ(c.acl == nullptr, AccessAcl(in_).empty());
        struct stat after {};
        ASSERT_EQ(0, stat(in_.c_str(), &after));
        EXPECT_EQ(before.st_mode, after.st_mode);
        char value[8] = {};
        EXPECT_EQ(4, getxattr(in_.c_str(), "user.origin", value, sizeof value));
        EXPECT_STREQ("here", value);
    }
}

// An ACL or a user attribute the copy cannot be given refuses the file: it is left as it was,
// rather than replaced by a copy that lets other people at it or forgets what it carried.
TEST_F(InPlaceSafetyTest, AnAttributeThatCannotBeKeptRefusesTheFile) {
    WriteFile(in_, "1\r\n");
    ASSERT_EQ(0, setxattr(in_.c_str(), "user.origin", "here", 4, 0));
    calls_.AddFault({Call::kFsetxattr, 1, ENOTSUP, folder_.path().string()});
    const auto result = ConvertInPlace();
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().Message(), HasSubstr("keep its extended attribute user.origin"));
    EXPECT_EQ("1\r\n", ReadFile(in_));
    EXPECT_EQ(std::vector<std::string>{"in.txt"}, FolderListing(folder_.path().string()));
}

// In place a file that looks binary is not rewritten: its CR LF pairs may be data. Asked to,
// it is converted.
TEST_F(InPlaceSafetyTest, AFileThatLooksBinaryIsLeftAsItWasUnlessForced) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\r\n", 18);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        WriteFile(in_, png);
        const auto result = ConvertInPlace(force);
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_TRUE(result.value().looks_binary);
        EXPECT_EQ(!force, result.value().left_as_binary);
        EXPECT_TRUE(BytesEqual(force ? testing::ModelCrLfToLf(png) : png, ReadFile(in_)));
        EXPECT_EQ(std::vector<std::string>{"in.txt"}, FolderListing(folder_.path().string()));
    }
}

// An append-only file, or a file in an append-only folder, cannot be replaced: it is refused
// before a copy is made, so that none stays behind in a folder that cannot take it away.
TEST_F(InPlaceSafetyTest, AnAppendOnlyFileOrFolderIsRefusedAndNothingIsLeftBehind) {
    const std::string folder = folder_.path().string();
    struct Case {
        const char* what;
        std::string target;
    };
    for (const Case& c : {Case{"the file", in_}, Case{"its folder", folder}}) {
        SCOPED_TRACE(c.what);
        WriteFile(in_, "1\r\n");
        if (!Shell("chattr +a '" + c.target + "'")) {
            GTEST_SKIP() << "chattr +a needs root and a file system with the flag";
        }
        const auto result = ConvertInPlace();
        ASSERT_TRUE(Shell("chattr -a '" + c.target + "'"));
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().Message(), HasSubstr("append-only"));
        EXPECT_EQ("1\r\n", ReadFile(in_));
        EXPECT_EQ(std::vector<std::string>{"in.txt"}, FolderListing(folder));
    }
}

// A copy under a hidden name that cannot replace the file and cannot be removed either is named
// with the reason, so that nobody has to find it by chance.
TEST_F(InPlaceSafetyTest, AHiddenCopyThatCannotBeRemovedIsNamed) {
    WriteFile(in_, "1\r\n");
    calls_.AddFault({Call::kRenameat, 1, EPERM, folder_.path().string()});
    calls_.AddFault({Call::kUnlinkat, 1, EPERM, folder_.path().string()});
    const auto result = ConvertInPlace();
    ASSERT_FALSE(result);
    const std::vector<std::string> listing = FolderListing(folder_.path().string());
    ASSERT_EQ(2U, listing.size());
    const std::string& hidden = listing.front();
    EXPECT_THAT(hidden, ::testing::StartsWith(".in.txt.tarvel-"));
    EXPECT_THAT(result.error().Message(),
                HasSubstr("its unfinished copy stays behind as '" + hidden +
                          "', which cannot be removed: Operation not permitted"));
    EXPECT_EQ("1\r\n", ReadFile(in_));
    std::remove((folder_ / hidden).c_str());
}

} // namespace
} // namespace tarvel::convert

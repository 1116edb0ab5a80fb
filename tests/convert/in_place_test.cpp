// Converting a file in place: stopped or failed at any step the file stays byte for byte; a
// finished one replaces it whole with its mode, owner and group; a link is followed and stays a
// link; a file with other hard links is refused; a file with nothing to change is not touched.

#include "converter_fixture.h"
#include "support/bytes_equal.h"
#include "support/mixed_text.h"
#include "support/reference_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
using testing::ReadFile;
using testing::WriteFile;

// Small enough that reading and writing a file take many calls.
constexpr std::size_t kSmallBuffer = 4096;

std::string Expected(Direction direction, const std::string& input) {
    return direction == Direction::kLfToCrLf ? testing::ModelLfToCrLf(input)
                                             : testing::ModelCrLfToLf(input);
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(0, lstat(path.c_str(), &status)) << path;
    return status;
}

class InPlaceTest : public ConverterTest {
protected:
    files::Result<Outcome> ConvertInPlace(Direction direction, const std::string& path,
                                          std::size_t buffer_size = kSmallBuffer,
                                          mode_t umask = files::kCommonUmask,
                                          bool keep_date = false) {
        files::FileAccess files(calls_, buffer_size);
        ConvertServices services{
            .files = files, .desktop = desktop_, .umask = umask, .keep_date = keep_date};
        return direction == Direction::kLfToCrLf ? ConvertLfToCrLfInPlace(path, services)
                                                 : ConvertCrLfToLfInPlace(path, services);
    }
};

// Every kind of call the in-place conversion makes, failed at its first, second, middle and
// last use: the conversion fails and leaves the file as it was, or (a failure it can do without)
// succeeds with the whole result; either way no temporary stays and no descriptor is left open.
// The copy keeps the file's times too, so that setting them is among the steps.
TEST_F(InPlaceTest, AFailedCallAtAnyStepLeavesTheFileAsItWasOrWholeConverted) {
    const std::vector<Call> kinds = {
        Call::kOpen,       Call::kOpenat,       Call::kClose,      Call::kPread,
        Call::kPwrite,     Call::kFstat,        Call::kFstatat,    Call::kFaccessat,
        Call::kLinkat,     Call::kRenameat,     Call::kFchown,     Call::kFchmod,
        Call::kReadlinkat, Call::kWriteBack,    Call::kFlistxattr, Call::kFgetxattr,
        Call::kFsetxattr,  Call::kFremovexattr, Call::kFileFlags,  Call::kSyncData,
        Call::kSyncAll,    Call::kFutimens};
    const std::string input = testing::MixedText(60'000, 5);
    // An attribute of the user's, so that attributes are read and written too.
    const auto with_attribute = [&] {
        WriteFile(in_, input);
        ASSERT_EQ(0, setxattr(in_.c_str(), "user.origin", "here", 4, 0)) << std::strerror(errno);
    };
    // A file system without unnamed files: the temporary gets a hidden name.
    const auto maybe_without_unnamed_files = [&](bool unnamed) {
        if (!unnamed) {
            calls_.AddFault({Call::kOpenat, 1, EOPNOTSUPP, folder_.path().string()});
        }
    };
    for (const bool unnamed : {true, false}) {
        for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            const std::string expected = Expected(direction, input);
            for (const Call call : kinds) {
                with_attribute();
                const int before = calls_.count(call);
                maybe_without_unnamed_files(unnamed);
                const auto counted =
                    ConvertInPlace(direction, in_, kSmallBuffer, files::kCommonUmask, true);
                ASSERT_TRUE(counted) << counted.error().Message();
                const int used = calls_.count(call) - before;
                std::vector<int> nths = {1, 2, used / 2, used};
                for (const int nth : nths) {
                    if (nth < 1 || nth > used) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(unnamed ? "unnamed, " : "hidden name, ") +
                                 Name(direction) + ", call kind " +
                                 std::to_string(static_cast<int>(call)) + ", the " +
                                 std::to_string(nth) + ". of " + std::to_string(used));
                    // The refused unnamed file was the first openat; the fault counts the rest.
                    const int fault_nth = call == Call::kOpenat && !unnamed ? nth - 1 : nth;
                    if (fault_nth < 1) {
                        continue;
                    }
                    with_attribute();
                    maybe_without_unnamed_files(unnamed);
                    calls_.AddFault({call, fault_nth, EIO, folder_.path().string()});
                    const auto result =
                        ConvertInPlace(direction, in_, kSmallBuffer, files::kCommonUmask, true);
                    // A step that fails before the refused unnamed file leaves that unused.
                    calls_.ClearFaults();
                    if (result) {
                        EXPECT_TRUE(BytesEqual(expected, ReadFile(in_)));
                        char value[8] = {};
                        EXPECT_EQ(4, getxattr(in_.c_str(), "user.origin", value, sizeof value));
                    } else if (call == Call::kSyncAll) {
                        // The folder is synced after the rename: the failure says the file was
                        // replaced, as it was, and that it may not survive a power cut.
                        EXPECT_THAT(result.error().Message(),
                                    ::testing::HasSubstr("it was replaced, but its folder"));
                        EXPECT_TRUE(BytesEqual(expected, ReadFile(in_)));
                    } else {
                        EXPECT_TRUE(BytesEqual(input, ReadFile(in_))) << result.error().Message();
                    }
                    EXPECT_EQ(std::vector<std::string>{"in.txt"},
                              FolderListing(folder_.path().string()));
                    EXPECT_EQ(0, calls_.open_descriptors());
                }
            }
        }
    }
}

// Asked to stop at the first hand-over, halfway or after the last block: the file is untouched.
TEST_F(InPlaceTest, StoppingAtAnyHandOverLeavesTheFileByteForByte) {
    for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        const std::int64_t period = direction == Direction::kLfToCrLf ? 176'000 : 242 * 1024;
        const std::int64_t hand_overs = direction == Direction::kLfToCrLf ? 3 : 3 * 1024;
        const std::string input = testing::MixedText(static_cast<std::size_t>(3 * period), 11);
        for (const std::int64_t at : {std::int64_t{1}, hand_overs / 2, hand_overs}) {
            SCOPED_TRACE(std::string(Name(direction)) + ", hand-over " + std::to_string(at));
            WriteFile(in_, input);
            const ino_t inode = StatusOf(in_).st_ino;
            testing::FakeDesktop desktop;
            desktop.AtHandOver(at, [&] { desktop.RequestQuit(); });
            files::FileAccess files(calls_, kSmallBuffer * 16);
            ConvertServices services{.files = files, .desktop = desktop};
            const auto result = direction == Direction::kLfToCrLf
                                    ? ConvertLfToCrLfInPlace(in_, services)
                                    : ConvertCrLfToLfInPlace(in_, services);
            ASSERT_TRUE(result) << result.error().Message();
            EXPECT_EQ(Completion::kStopped, result.value().completion);
            EXPECT_TRUE(BytesEqual(input, ReadFile(in_)));
            EXPECT_EQ(inode, StatusOf(in_).st_ino);
            EXPECT_EQ(std::vector<std::string>{"in.txt"}, FolderListing(folder_.path().string()));
            EXPECT_EQ(0, calls_.open_descriptors());
        }
    }
}

// The new file takes the old one's mode, set-ID bits included and the umask not applied, and
// its owner and group; where the owner may not be given, the user's stays and no set-ID bit
// goes with it, and where the mode would then let a group or others at the file it is refused.
TEST_F(InPlaceTest, TheReplacementKeepsModeOwnerAndGroup) {
    struct Case {
        const char* what;
        mode_t mode;
        bool owner_refused;
        mode_t expected_mode;
        bool refused = false;
    };
    const Case cases[] = {
        {"a script", 0751, false, 0751},
        {"read-only", 0444, false, 0444},
        {"set-user-ID and set-group-ID", 06755, false, 06755},
        {"owner not allowed, the owner's alone", 06700, true, 0700},
        {"owner not allowed, others may read", 06755, true, 06755, true},
    };
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(in_, "a\nb\n");
        ASSERT_EQ(0, chmod(in_.c_str(), c.mode));
        // Only root may give a file to someone else; for others the owner is their own.
        const uid_t owner = root ? 4321 : geteuid();
        const gid_t group = root ? 8765 : getegid();
        ASSERT_EQ(0, chown(in_.c_str(), owner, group));
        ASSERT_EQ(0, chmod(in_.c_str(), c.mode)); // chown cleared the set-ID bits
        if (c.owner_refused) {
            // Refused with the owner, and with the group alone.
            calls_.AddFault({Call::kFchown, 1, EPERM, folder_.path().string()});
            calls_.AddFault({Call::kFchown, 1, EPERM, folder_.path().string()});
        }
        const auto result = ConvertInPlace(Direction::kLfToCrLf, in_, kSmallBuffer, 077);
        if (c.refused) {
            ASSERT_FALSE(result);
            EXPECT_THAT(result.error().Message(), ::testing::HasSubstr("let others at it"));
            EXPECT_EQ("a\nb\n", ReadFile(in_));
            EXPECT_EQ(std::vector<std::string>{"in.txt"}, FolderListing(folder_.path().string()));
            ASSERT_EQ(0, chmod(in_.c_str(), 0644));
            continue;
        }
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_EQ("a\r\nb\r\n", ReadFile(in_));
        const struct stat status = StatusOf(in_);
        EXPECT_EQ(c.expected_mode, status.st_mode & 07777);
        if (!c.owner_refused) {
            EXPECT_EQ(owner, status.st_uid);
            EXPECT_EQ(group, status.st_gid);
        } else {
            EXPECT_EQ(geteuid(), status.st_uid);
        }
        ASSERT_EQ(0, chmod(in_.c_str(), 0644));
    }
}

// A file already in the wanted form is not replaced: same inode, same time, same bytes.
TEST_F(InPlaceTest, AFileWithNothingToChangeIsLeftUntouched) {
    struct Case {
        Direction direction;
        std::string bytes;
    };
    const Case cases[] = {
        {Direction::kLfToCrLf, "a\r\nb\r\n"},
        {Direction::kLfToCrLf, ""},
        {Direction::kLfToCrLf, "no break"},
        {Direction::kCrLfToLf, "a\nb\rc\n"},
        {Direction::kCrLfToLf, std::string(100'000, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.direction)) + " of " + std::to_string(c.bytes.size()) +
                     " bytes");
        WriteFile(in_, c.bytes);
        const struct timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, in_.c_str(), old_times, 0));
        const struct stat before = StatusOf(in_);
        const auto result = ConvertInPlace(c.direction, in_);
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_TRUE(result.value().unchanged);
        const struct stat after = StatusOf(in_);
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(1'000'000'000, after.st_mtim.tv_sec);
        EXPECT_TRUE(BytesEqual(c.bytes, ReadFile(in_)));
        EXPECT_EQ(std::vector<std::string>{"in.txt"}, FolderListing(folder_.path().string()));
    }
    WriteFile(in_, "a\n");
    const auto changed = ConvertInPlace(Direction::kLfToCrLf, in_);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed.value().unchanged);
}

// A symbolic link, relative or absolute and through a link to a link, leads to the file that is
// replaced, in its own folder; the links stay links to it.
TEST_F(InPlaceTest, ALinkIsFollowedAndStaysALink) {
    const std::string real = folder_ / "real";
    const std::string links = folder_ / "links";
    std::filesystem::create_directory(real);
    std::filesystem::create_directory(links);
    const std::string target = real + "/notes.txt";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> chain; // link, what it names
    };
    const Case cases[] = {
        {"relative", {{links + "/a", "../real/notes.txt"}}},
        {"absolute", {{links + "/b", target}}},
        {"link to a link", {{links + "/c", "d"}, {links + "/d", target}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(target, "1\n2\n");
        for (auto it = c.chain.rbegin(); it != c.chain.rend(); ++it) {
            std::filesystem::create_symlink(it->second, it->first);
        }
        const auto result = ConvertInPlace(Direction::kLfToCrLf, c.chain.front().first);
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_EQ("1\r\n2\r\n", ReadFile(target));
        for (const auto& [link, named] : c.chain) {
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            EXPECT_EQ(named, std::filesystem::read_symlink(link).string());
            std::filesystem::remove(link);
        }
        EXPECT_EQ(std::vector<std::string>{"notes.txt"}, FolderListing(real));
    }
}

// Replacing one name of a file with several would leave the others with the old bytes: it is
// refused, saying why, and every name keeps the file.
TEST_F(InPlaceTest, AFileWithOtherHardLinksIsRefused) {
    WriteFile(in_, "1\n");
    const std::string other = folder_ / "other.txt";
    ASSERT_EQ(0, link(in_.c_str(), other.c_str()));
    for (const std::string& name : {in_, other}) {
        SCOPED_TRACE(name);
        const auto result = ConvertInPlace(Direction::kLfToCrLf, name);
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().Message(),
                    ::testing::HasSubstr("has 2 hard links, and replacing it would split them"));
        EXPECT_EQ("1\n", ReadFile(in_));
        EXPECT_EQ(StatusOf(in_).st_ino, StatusOf(other).st_ino);
    }
}

} // namespace
} // namespace tarvel::convert

// Outputs appear whole or not at all, with unnamed temporaries and with hidden ones: nothing
#include "support/bytes_equal.h"
// stands at the name before Publish, an older output stays byte for byte until then, an output
// never published leaves nothing, and a link at the name is replaced, never followed.

#include "files/file_access.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tarvel::files {
namespace {

using testing::Call;
using testing::Exists;
using testing::FolderListing;
using testing::ReadFile;
using testing::WriteFile;

using testing::AsBytes;

bool IsHidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// Unnamed temporaries linked in by their descriptor or, where the kernel does not allow that,
// through /proc; hidden ones where the file system has no unnamed files.
enum class Temporary { kUnnamed, kUnnamedThroughProc, kHidden };

class WholeOutputTest : public ::testing::TestWithParam<Temporary> {
protected:
    void SetUp() override {
        std::filesystem::create_directory(out_path_);
        switch (GetParam()) {
        case Temporary::kUnnamed:
            break;
        case Temporary::kUnnamedThroughProc:
            // As on a kernel that lets only privileged processes link a descriptor.
            calls_.AddFault({Call::kLinkat, 1, ENOENT, ""});
            break;
        case Temporary::kHidden:
            // As on a file system without unnamed files.
            calls_.AddFault({Call::kOpenat, 1, EOPNOTSUPP, "/."});
            break;
        }
        auto opened = files_.OpenFolder(out_path_);
        ASSERT_TRUE(opened) << opened.error().Message();
        folder_.emplace(std::move(opened).value());
    }

    // Looks at what stands at "out" and starts an output there holding text.
    WholeOutput Start(std::string_view text) {
        auto site = files_.LookAtOutput(*folder_, "out", out_);
        EXPECT_TRUE(site) << site.error().Message();
        auto created = files_.CreateOutput(*folder_, "out", out_, 0644, 64,
                                           site.value().kind != OutputSite::Kind::kNothing);
        EXPECT_TRUE(created) << created.error().Message();
        WholeOutput output = std::move(created).value();
        EXPECT_TRUE(output.file().Write(AsBytes(text)));
        EXPECT_TRUE(output.file().Flush());
        return output;
    }

    // What the folder holds but for hidden temporaries, which only the hidden kind may show.
    std::vector<std::string> VisibleNames() {
        std::vector<std::string> names;
        for (const std::string& name : FolderListing(out_path_)) {
            if (IsHidden(name)) {
                EXPECT_EQ(Temporary::kHidden, GetParam()) << "an unnamed temporary has a name";
                continue;
            }
            names.push_back(name);
        }
        return names;
    }

    testing::TempFolder temp_;
    std::string out_path_ = temp_ / "out-folder";
    std::string out_ = out_path_ + "/out";
    testing::FaultySystemCalls calls_;
    FileAccess files_{calls_};
    std::optional<OutputFolder> folder_;
};

TEST_P(WholeOutputTest, TheNameStandsForNothingUntilTheOutputIsComplete) {
    WholeOutput output = Start("new bytes");
    EXPECT_EQ(std::vector<std::string>{}, VisibleNames());
    EXPECT_EQ(GetParam() == Temporary::kHidden ? 1u : 0u, FolderListing(out_path_).size());
    ASSERT_TRUE(output.Publish());
    EXPECT_EQ("new bytes", ReadFile(out_));
    EXPECT_EQ(std::vector<std::string>{"out"}, FolderListing(out_path_));
}

TEST_P(WholeOutputTest, AnOldOutputStaysUntilTheNewOneReplacesItAndHardLinksKeepIt) {
    WriteFile(out_, "old bytes, longer than the new ones");
    ASSERT_EQ(0, link(out_.c_str(), (out_path_ + "/kept").c_str()));
    WholeOutput output = Start("new bytes");
    EXPECT_EQ("old bytes, longer than the new ones", ReadFile(out_));
    ASSERT_TRUE(output.Publish());
    EXPECT_EQ("new bytes", ReadFile(out_));
    EXPECT_EQ("old bytes, longer than the new ones", ReadFile(out_path_ + "/kept"));
    EXPECT_EQ((std::vector<std::string>{"kept", "out"}), FolderListing(out_path_));
}

TEST_P(WholeOutputTest, AnOutputNeverPublishedLeavesNothingBehind) {
    for (const bool old_output : {false, true}) {
        SCOPED_TRACE(old_output ? "over an old output" : "into a free name");
        if (old_output) {
            WriteFile(out_, "old");
        }
        { WholeOutput output = Start("half of the new bytes"); }
        EXPECT_EQ(old_output ? std::vector<std::string>{"out"} : std::vector<std::string>{},
                  FolderListing(out_path_));
        if (old_output) {
            EXPECT_EQ("old", ReadFile(out_));
        }
    }
    folder_.reset();
    EXPECT_EQ(0, calls_.open_descriptors());
}

// What a link leads to is never written, created or removed: the link itself is replaced.
TEST_P(WholeOutputTest, ALinkAtTheNameIsReplacedAndWhatItLeadsToIsUntouched) {
    const std::string target_file = temp_ / "profile";
    const std::string target_folder = temp_ / "elsewhere";
    WriteFile(target_file, "precious\n");
    std::filesystem::create_directory(target_folder);
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {
        {"a link to a file", target_file},
        {"a dangling link", temp_ / "created-where-it-points"},
        {"a link to a folder", target_folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(out_);
        ASSERT_EQ(0, symlink(c.target.c_str(), out_.c_str()));
        auto site = files_.LookAtOutput(*folder_, "out", out_);
        ASSERT_TRUE(site) << site.error().Message();
        EXPECT_EQ(OutputSite::Kind::kLink, site.value().kind);
        WholeOutput output = Start("new bytes");
        ASSERT_TRUE(output.Publish());
        EXPECT_FALSE(std::filesystem::is_symlink(out_));
        EXPECT_EQ("new bytes", ReadFile(out_));
        EXPECT_EQ("precious\n", ReadFile(target_file));
        EXPECT_FALSE(Exists(temp_ / "created-where-it-points"));
        EXPECT_TRUE(std::filesystem::is_empty(target_folder));
        EXPECT_EQ(std::vector<std::string>{"out"}, FolderListing(out_path_));
    }
}

// Room taken beforehand for an output that comes out smaller is given back when the output is
// published, into a free name or over an old output; without room to take, every byte still
// comes.
TEST_P(WholeOutputTest, RoomTakenBeforehandAndNotFilledIsGivenBack) {
    constexpr std::int64_t kRoom = std::int64_t{8} << 20;
    const std::string text(100000, 'x');
    for (const bool room_refused : {false, true}) {
        for (const bool old_output : {false, true}) {
            SCOPED_TRACE(std::string(room_refused ? "no room to take" : "room taken") +
                         (old_output ? ", over an old output" : ", into a free name"));
            if (old_output) {
                WriteFile(out_, "old");
            }
            if (room_refused) {
                calls_.AddFault({Call::kPreallocate, 1, ENOSPC, ""});
            }
            auto created = files_.CreateOutput(*folder_, "out", out_, 0644, 64, Exists(out_));
            ASSERT_TRUE(created) << created.error().Message();
            WholeOutput output = std::move(created).value();
            output.Preallocate(kRoom);
            struct stat before {};
            ASSERT_EQ(0, fstat(output.file().fd(), &before));
            if (!room_refused && before.st_blocks * 512 < kRoom) {
                GTEST_SKIP() << "this file system takes no room beforehand";
            }
            ASSERT_TRUE(output.file().Write(AsBytes(text)));
            ASSERT_TRUE(output.Publish());
            EXPECT_EQ(text, ReadFile(out_));
            struct stat after {};
            ASSERT_EQ(0, stat(out_.c_str(), &after));
            EXPECT_EQ(static_cast<off_t>(text.size()), after.st_size);
            EXPECT_LT(after.st_blocks * 512, kRoom / 4) << "the room past the end stays taken";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, WholeOutputTest,
                         ::testing::Values(Temporary::kUnnamed, Temporary::kUnnamedThroughProc,
                                           Temporary::kHidden),
                         [](const ::testing::TestParamInfo<Temporary>& param_info) {
                             switch (param_info.param) {
                             case Temporary::kUnnamed:
                                 return "Unnamed";
                             case Temporary::kUnnamedThroughProc:
                                 return "UnnamedThroughProc";
                             case Temporary::kHidden:
                                 return "Hidden";
                             }
                             return "";
                         });

// A name that is neither a regular file nor a link is refused before anything is written: a
// device is never written into and never replaced.
TEST(OutputSiteTest, OnlyFilesAndLinksMayBeReplaced) {
    testing::TempFolder temp;
    std::filesystem::create_directory(temp / "folder");
    ASSERT_EQ(0, mkfifo((temp / "pipe").c_str(), 0600));
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = temp / "socket";
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(0, bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
    close(listening);

    testing::FaultySystemCalls calls;
    FileAccess files(calls);
    auto folder = files.OpenFolder(temp.path().string());
    ASSERT_TRUE(folder);
    auto dev = files.OpenFolder("/dev");
    ASSERT_TRUE(dev);
    struct Case {
        const OutputFolder* folder;
        const char* name;
        std::string reason;
    };
    const Case cases[] = {
        {&folder.value(), "folder", std::strerror(EISDIR)},
        {&folder.value(), "pipe", "it is a named pipe, not a regular file; it is left as it is"},
        {&folder.value(), "socket", "it is a socket, not a regular file; it is left as it is"},
        {&dev.value(), "null", "it is a device, not a regular file; it is left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto site = files.LookAtOutput(*c.folder, c.name, c.name);
        ASSERT_FALSE(site);
        EXPECT_EQ(c.reason, site.error().reason);
    }
    EXPECT_EQ(0, calls.count(Call::kOpenat));
}

// Files of /proc and /sys say their size is 0 whatever they hold: such a file is refused, never
// copied as an empty file; a file that is really empty is read as one.
TEST(InputSizeTest, AFileThatHoldsMoreThanItsSizeSaysIsRefused) {
    testing::FaultySystemCalls calls;
    FileAccess files(calls);
    auto proc = files.OpenRead("/proc/self/status");
    ASSERT_FALSE(proc);
    EXPECT_EQ("cannot read '/proc/self/status': its size reads as 0 although it holds bytes (a "
              "file of /proc or /sys?); copy it to an ordinary file first",
              proc.error().Message());

    testing::TempFolder temp;
    WriteFile(temp / "empty", "");
    auto empty = files.OpenRead(temp / "empty");
    ASSERT_TRUE(empty) << empty.error().Message();
    EXPECT_EQ(0, empty.value().size());
}

TEST(HiddenTemporaryNameTest, IsHiddenFreshEachTimeAndWithinTheFileSystemsLimit) {
    const std::string first = HiddenTemporaryName("notes.txt");
    EXPECT_EQ(0u, first.find(".notes.txt.tarvel-"));
    EXPECT_NE(first, HiddenTemporaryName("notes.txt"));
    // A name of 255 bytes of two-byte characters is cut between characters.
    std::string long_name;
    while (long_name.size() + 2 <= 255) {
        long_name += "\xC3\xA9";
    }
    const std::string hidden = HiddenTemporaryName(long_name);
    EXPECT_LE(hidden.size(), 255u);
    const std::size_t kept = hidden.find(".tarvel-") - 1;
    EXPECT_EQ(0u, kept % 2) << "a character was cut in two";
}

} // namespace
} // namespace tarvel::files

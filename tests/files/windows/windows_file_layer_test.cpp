// The Windows file layer on a real file system (under Wine in CI): bytes pass unchanged, files
// are known by volume and index whatever the spelling, outputs appear whole and replace what
// stood at their name (never what a link there leads to), read-only files are respected, names
// of any language pass through UTF-8 and UTF-16, and a file converted in place keeps what it
// carries: attributes, security descriptor, creation time and alternate streams.

#include "files/windows/api_path.h"
#include "files/windows/wide_text.h"
#include "windows_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <windows.h>

namespace tarvel::testing {
namespace {

std::string Read(files::FileAccess& files, const std::string& path) {
    auto opened = files.OpenRead(path);
    EXPECT_TRUE(opened) << opened.error().Message();
    if (!opened) {
        return {};
    }
    files::InputFile& in = opened.value();
    std::string bytes;
    for (std::int64_t pos = 0; pos < in.size();) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(in.buffer_size()), in.size() - pos));
        auto got = in.ReadAt(pos, n);
        EXPECT_TRUE(got) << got.error().Message();
        if (!got) {
            return bytes;
        }
        bytes.append(reinterpret_cast<const char*>(got.value().data()), got.value().size());
        pos += static_cast<std::int64_t>(n);
    }
    return bytes;
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(files::Widened(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void MakeReadOnly(const std::string& path) {
    ASSERT_TRUE(SetFileAttributesW(files::Widened(path).c_str(), FILE_ATTRIBUTE_READONLY));
}

void MakeWritable(const std::string& path) {
    (void)SetFileAttributesW(files::Widened(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

using WindowsFileLayerTest = WindowsFilesTest;

TEST_F(WindowsFileLayerTest, BytesPassUnchangedBothWays) {
    // Text mode would turn LF into CR LF, CR LF into LF, and stop reading at ^Z.
    std::string bytes = "a\nb\r\nc\rd\x1a"
                        "after the end-of-file mark\n";
    bytes.append(5000, '\n'); // across the test's 4 KiB buffer
    bytes += std::string("\0\xff\r", 3);
    PutFile(At("in.txt"), bytes);
    EXPECT_EQ(Read(files_, At("in.txt")), bytes);

    files::OutputFolder folder = OpenOut();
    ASSERT_TRUE(WriteOutput(folder, "out.txt", bytes));
    EXPECT_EQ(FileBytes(At("out.txt")), bytes);
}

TEST_F(WindowsFileLayerTest, AFileIsKnownByItsVolumeAndIndexWhateverTheSpelling) {
    PutFile(At("Same.txt"), "x");
    PutFile(At("other.txt"), "x");
    auto first = files_.Identity(At("Same.txt"));
    ASSERT_TRUE(first && first.value());
    // The file index is what tells files apart: never 0 as st_ino is on Windows.
    EXPECT_NE(first.value()->inode, 0U);
    for (const std::string& spelling :
         {At("same.txt"), At("SAME.TXT"), folder_ + "/Same.txt", At(".\\Same.txt"),
          At("..\\" + Utf8Of(temp_.path().filename()) + "\\Same.txt")}) {
        auto again = files_.Identity(spelling);
        ASSERT_TRUE(again && again.value()) << spelling;
        EXPECT_EQ(*again.value(), *first.value()) << spelling;
    }
    auto other = files_.Identity(At("other.txt"));
    ASSERT_TRUE(other && other.value());
    EXPECT_NE(*other.value(), *first.value());

    // A hard link is the same file; a missing file has no identity.
    ASSERT_TRUE(CreateHardLinkW(files::Widened(At("link.txt")).c_str(),
                                files::Widened(At("Same.txt")).c_str(), nullptr));
    EXPECT_EQ(*files_.Identity(At("link.txt")).value(), *first.value());
    auto missing = files_.Identity(At("missing.txt"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing.value().has_value());

    // The open input tells the same identity.
    auto in = files_.OpenRead(At("SAME.txt"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in.value().identity(), *first.value());
}

TEST_F(WindowsFileLayerTest, AnOutputAppearsOnlyWhenPublishedAndLeavesNothingOtherwise) {
    PutFile(At("out.txt"), "old");
    files::OutputFolder folder = OpenOut();
    {
        auto created = files_.CreateOutput(folder, "out.txt", At("out.txt"), 0644, 16, true);
        ASSERT_TRUE(created) << created.error().Message();
        const std::string text = "new bytes";
        ASSERT_TRUE(created.value().file().Write(
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
        ASSERT_TRUE(created.value().file().Flush());
        // Written, not published: the older output is as it was.
        EXPECT_EQ(FileBytes(At("out.txt")), "old");
    }
    // Thrown away: no temporary is left, and the older output is untouched.
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(FileBytes(At("out.txt")), "old");

    ASSERT_TRUE(WriteOutput(folder, "out.txt", "new"));
    EXPECT_EQ(FileBytes(At("out.txt")), "new");
    ASSERT_TRUE(WriteOutput(folder, "fresh.txt", "fresh"));
    EXPECT_EQ(Listing(folder_), (std::vector<std::string>{"fresh.txt", "out.txt"}));
}

// The times a copy keeps (--keep-date): the input's last write and last access as its open
// handle showed them, to the 100-nanosecond tick, set after the last write; a failure to set
// them is the copy's failure.
TEST_F(WindowsFileLayerTest, ACopyKeepsTheInputsTimesToTheTick) {
    PutFile(At("in.txt"), std::string(10'000, 'x'));
    const FILETIME written{0x89ABCDEFU, 0x01BCDEF0U}; // 1998, with a fraction of a second
    const FILETIME accessed{0x12345671U, 0x01C00000U};
    {
        HANDLE handle = CreateFileW(files::Widened(At("in.txt")).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, handle);
        ASSERT_TRUE(SetFileTime(handle, nullptr, &accessed, &written));
        CloseHandle(handle);
    }
    const auto times_of = [](const std::string& path) {
        HANDLE handle = CreateFileW(files::Widened(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        std::pair<FILETIME, FILETIME> times{};
        EXPECT_NE(INVALID_HANDLE_VALUE, handle) << path;
        EXPECT_TRUE(GetFileTime(handle, nullptr, &times.first, &times.second));
        CloseHandle(handle);
        return times;
    };
    const auto kept = times_of(At("in.txt")); // as the file system keeps them
    files::OutputFolder folder = OpenOut();
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "SetFileTime fails" : "SetFileTime works");
        if (fails) {
            calls_.AddFault({WinCall::kSetTimes, 1, EACCES, L""});
        }
        auto in = files_.OpenRead(At("in.txt"));
        ASSERT_TRUE(in) << in.error().Message();
        const std::string name = fails ? "failed.txt" : "out.txt";
        auto created = files_.CreateOutput(folder, name, At(name), 0644, 10'000, false);
        ASSERT_TRUE(created) << created.error().Message();
        const std::string text(10'000, 'y'); // more than the 4 KiB buffer holds
        ASSERT_TRUE(created.value().file().Write(
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
        ASSERT_TRUE(created.value().file().Flush());
        const files::Status times = files_.KeepTimes(created.value().file(), in.value());
        if (fails) {
            ASSERT_FALSE(times);
            EXPECT_EQ("cannot keep the times of '" + At(name) + "': Permission denied",
                      times.error().Message());
            continue;
        }
        ASSERT_TRUE(times) << times.error().Message();
        ASSERT_TRUE(created.value().Publish());
        const auto now = times_of(At(name));
        EXPECT_EQ(kept.second.dwLowDateTime, now.second.dwLowDateTime);
        EXPECT_EQ(kept.second.dwHighDateTime, now.second.dwHighDateTime);
        // The access time as the open file showed it: Wine moves it when the file is opened to
        // be read, before the first byte.
        const auto accessed_then =
            static_cast<std::uint64_t>(in.value().attributes().times.accessed);
        EXPECT_EQ(accessed_then & 0xFFFFFFFFU, now.first.dwLowDateTime);
        EXPECT_EQ(accessed_then >> 32, now.first.dwHighDateTime);
    }
    EXPECT_EQ(Listing(folder_), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(WindowsFileLayerTest, ReplacingAnOutputLeavesItsOtherNamesWithTheOldBytes) {
    PutFile(At("out.txt"), "old");
    ASSERT_TRUE(CreateHardLinkW(files::Widened(At("kept.txt")).c_str(),
                                files::Widened(At("out.txt")).c_str(), nullptr));
    files::OutputFolder folder = OpenOut();
    ASSERT_TRUE(WriteOutput(folder, "out.txt", "new"));
    EXPECT_EQ(FileBytes(At("out.txt")), "new");
    EXPECT_EQ(FileBytes(At("kept.txt")), "old");
}

TEST_F(WindowsFileLayerTest, ALinkAtTheOutputNameIsReplacedNeverFollowed) {
    PutFile(At("target.txt"), "target");
    // Wine 8 answers success without making a link: only a link that is there is tested.
    const bool made = CreateSymbolicLinkW(files::Widened(At("out.txt")).c_str(),
                                          files::Widened(At("target.txt")).c_str(), 0);
    const DWORD link_attributes = GetFileAttributesW(files::Widened(At("out.txt")).c_str());
    if (!made || link_attributes == INVALID_FILE_ATTRIBUTES ||
        (link_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic links can be made here";
    }
    files::OutputFolder folder = OpenOut();
    auto site = files_.LookAtOutput(folder, "out.txt", At("out.txt"));
    ASSERT_TRUE(site) << site.error().Message();
    EXPECT_EQ(site.value().kind, files::OutputSite::Kind::kLink);
    EXPECT_EQ(site.value().identity, *files_.Identity(At("target.txt")).value());

    ASSERT_TRUE(WriteOutput(folder, "out.txt", "new"));
    EXPECT_EQ(FileBytes(At("out.txt")), "new");
    EXPECT_EQ(FileBytes(At("target.txt")), "target");
    const DWORD attributes = GetFileAttributesW(files::Widened(At("out.txt")).c_str());
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0U);
}

TEST_F(WindowsFileLayerTest, ReadOnlyIsThePermissionWindowsKeeps) {
    PutFile(At("locked.txt"), "old");
    MakeReadOnly(At("locked.txt"));
    files::OutputFolder folder = OpenOut();

    // A read-only output is refused and stays as it was.
    files::Status refused = WriteOutput(folder, "locked.txt", "new");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(),
              "cannot create '" + At("locked.txt") + "': Permission denied");
    EXPECT_EQ(FileBytes(At("locked.txt")), "old");

    // A read-only input reads as mode 0444; its output is made read-only too.
    auto in = files_.OpenRead(At("locked.txt"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in.value().permissions(), 0444);
    ASSERT_TRUE(WriteOutput(folder, "copy.txt", "new", in.value().permissions()));
    EXPECT_TRUE(IsReadOnly(At("copy.txt")));
    EXPECT_EQ(FileBytes(At("copy.txt")), "new");
    EXPECT_EQ(Listing(folder_), (std::vector<std::string>{"copy.txt", "locked.txt"}));

    // A read-only output that is thrown away leaves nothing either.
    {
        auto created = files_.CreateOutput(folder, "gone.txt", At("gone.txt"), 0444, 16, false);
        ASSERT_TRUE(created) << created.error().Message();
    }
    EXPECT_EQ(Listing(folder_), (std::vector<std::string>{"copy.txt", "locked.txt"}));
    MakeWritable(At("copy.txt"));
    MakeWritable(At("locked.txt"));
}

TEST_F(WindowsFileLayerTest, NamesOfAnyLanguagePassThrough) {
    const std::string name =
        "Zürich ÆØÅ Ελληνικά русский 日本語 한국어 🙂.txt";
    PutFile(At(name), "text\n");
    EXPECT_EQ(Read(files_, At(name)), "text\n");
    files::OutputFolder folder = OpenOut();
    const std::string out = "out " + name;
    ASSERT_TRUE(WriteOutput(folder, out, "copy\r\n"));
    EXPECT_EQ(FileBytes(At(out)), "copy\r\n");
    EXPECT_EQ(Listing(folder_), (std::vector<std::string>{name, out}));
}

TEST_F(WindowsFileLayerTest, OnlyRegularFilesAreOpenedForReading) {
    std::filesystem::create_directory(Utf8Path(At("sub")));
    auto folder = files_.OpenRead(At("sub"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().Message(), "cannot open '" + At("sub") + "': Is a directory");

    auto device = files_.OpenRead("NUL");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().reason, "not a regular file");

    auto missing = files_.OpenRead(At("missing.txt"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Message(),
              "cannot open '" + At("missing.txt") + "': No such file or directory");

    // A folder at an output's name is refused, and so is a file as the output folder.
    files::OutputFolder out = OpenOut();
    auto site = files_.LookAtOutput(out, "sub", At("sub"));
    ASSERT_FALSE(site);
    EXPECT_EQ(site.error().reason, "Is a directory");
    PutFile(At("plain.txt"), "x");
    auto not_folder = files_.OpenFolder(At("plain.txt"));
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().reason, "Not a directory");
    EXPECT_TRUE(files_.FolderExists(At("sub")));
    EXPECT_FALSE(files_.FolderExists(At("plain.txt")));
}

TEST_F(WindowsFileLayerTest, PositionsBeyondFourGibibytesReachTheirPlace) {
    // A sparse file where the file system allows it: one write far past 4 GiB.
    constexpr std::int64_t kFar = (std::int64_t{1} << 32) + 12345;
    files::OutputFolder folder = OpenOut();
    auto created = files_.CreateOutput(folder, "large.bin", At("large.bin"), 0644, 16, false);
    ASSERT_TRUE(created) << created.error().Message();
    const std::string tail = "tail";
    ASSERT_TRUE(created.value().file().WriteAt(
        kFar, {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()}));
    ASSERT_TRUE(created.value().Publish());

    auto in = files_.OpenRead(At("large.bin"));
    ASSERT_TRUE(in) << in.error().Message();
    EXPECT_EQ(in.value().size(), kFar + 4);
    auto got = in.value().ReadAt(kFar, 4);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.value().data()), 4), tail);
}

TEST_F(WindowsFileLayerTest, ResolvedPathsNameTheFileWithoutThePrefix) {
    PutFile(At("a.txt"), "x");
    auto resolved = files_.Resolve(folder_ + "/./a.txt");
    ASSERT_TRUE(resolved) << resolved.error().Message();
    EXPECT_EQ(*files_.Identity(resolved.value()).value(), *files_.Identity(At("a.txt")).value());
    EXPECT_FALSE(resolved.value().starts_with("\\\\?\\"));
    EXPECT_EQ(files::FromApiPath(L"\\\\?\\UNC\\server\\share\\a"), "\\\\server\\share\\a");
}

using WindowsInPlaceTest = WindowsFilesTest;

DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesW(files::Widened(path).c_str());
}

// The copy that replaces a file takes its attributes: without them a hidden or system file
// would show up in every listing, and one not archived would be backed up again.
TEST_F(WindowsInPlaceTest, TheCopyKeepsTheFilesAttributes) {
    struct Case {
        const char* what;
        DWORD attributes;
    };
    for (const Case c : {
             Case{"hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
             Case{"system and hidden, not archived", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN},
             Case{"not indexed", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE},
             Case{"none at all", FILE_ATTRIBUTE_NORMAL},
         }) {
        SCOPED_TRACE(c.what);
        PutFile(At("in.txt"), "1\r\n2\r\n");
        ASSERT_TRUE(SetFileAttributesW(files::Widened(At("in.txt")).c_str(), c.attributes));
        // As the file system keeps them (Wine has every file archived and indexes nothing).
        const DWORD before = AttributesOf(At("in.txt"));

        const auto result = ConvertInPlace("in.txt");
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_EQ(FileBytes(At("in.txt")), "1\n2\n");
        EXPECT_EQ(AttributesOf(At("in.txt")), before);
        EXPECT_EQ(Listing(folder_), std::vector<std::string>{"in.txt"});
        // Windows opens no hidden or system file to be overwritten.
        MakeWritable(At("in.txt"));
    }
}

// The copy takes the file's owner, group and access control list: it lets nobody at the file
// whom the file did not let, and nobody loses what the file gave them.
TEST_F(WindowsInPlaceTest, TheCopyKeepsTheFilesSecurityDescriptor) {
    // What a new file gets, and so a copy that kept nothing.
    PutFile(At("fresh.txt"), "x");
    const std::string fresh = SecurityOf(At("fresh.txt"));
    ASSERT_EQ(fresh.rfind("O:", 0), 0U) << fresh;
    ASSERT_TRUE(DeleteFileW(files::Widened(At("fresh.txt")).c_str()));
    const std::string owner = fresh.substr(2, fresh.find("G:") - 2);

    struct Case {
        const char* what;
        std::string access_list;
    };
    int told = 0;
    for (const Case& c : {
             Case{"everyone may change it", "D:P(A;;FA;;;WD)"},
             Case{"only its owner may read it", "D:P(A;;FA;;;" + owner + ")"},
         }) {
        SCOPED_TRACE(c.what);
        PutFile(At("in.txt"), "1\r\n");
        ASSERT_TRUE(SetAccessList(At("in.txt"), c.access_list));
        const std::string before = SecurityOf(At("in.txt"));
        ASSERT_FALSE(before.empty());
        // Wine keeps a descriptor as the Unix mode bits: one they cannot tell from a new
        // file's shows nothing.
        told += before != fresh ? 1 : 0;

        const auto result = ConvertInPlace("in.txt");
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_EQ(FileBytes(At("in.txt")), "1\n");
        EXPECT_EQ(SecurityOf(At("in.txt")), before);
        EXPECT_EQ(Listing(folder_), std::vector<std::string>{"in.txt"});
    }
    if (told == 0) {
        GTEST_SKIP() << "this file system gives every file the same security descriptor";
    }
}

std::int64_t CreationOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(files::Widened(path).c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    return static_cast<std::int64_t>((std::uint64_t{data.ftCreationTime.dwHighDateTime} << 32) |
                                     data.ftCreationTime.dwLowDateTime);
}

// As ReplaceFileW keeps it: the file was made when it was first made, not when it was converted.
TEST_F(WindowsInPlaceTest, TheCopyKeepsTheFilesCreationTime) {
    PutFile(At("in.txt"), "1\r\n");
    constexpr std::int64_t k2001 = 126227808000000000; // 1 January 2001, in ticks since 1601
    {
        HANDLE file = CreateFileW(files::Widened(At("in.txt")).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME created{static_cast<DWORD>(k2001 & 0xFFFFFFFF), static_cast<DWORD>(k2001 >> 32)};
        EXPECT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
        CloseHandle(file);
    }
    if (CreationOf(At("in.txt")) != k2001) {
        GTEST_SKIP() << "this file system keeps no creation time of a file's own (Wine answers "
                        "the time of its last write)";
    }
    const auto result = ConvertInPlace("in.txt");
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(FileBytes(At("in.txt")), "1\n");
    EXPECT_EQ(CreationOf(At("in.txt")), k2001);
}

bool HasStream(const std::string& path, const std::wstring& stream) {
    WIN32_FIND_STREAM_DATA data{};
    HANDLE found = FindFirstStreamW(files::Widened(path).c_str(), FindStreamInfoStandard, &data, 0);
    if (found == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool seen = false;
    do {
        seen = seen || stream == data.cStreamName;
    } while (FindNextStreamW(found, &data));
    FindClose(found);
    return seen;
}

// An alternate data stream (where a download's origin is noted, or a program's own data) goes
// with the file; one that cannot be copied refuses the file rather than lose it.
TEST_F(WindowsInPlaceTest, TheCopyKeepsTheFilesAlternateStreams) {
    PutFile(At("in.txt"), "1\r\n");
    PutFile(At("in.txt:origin"), "here");
    if (!HasStream(At("in.txt"), L":origin:$DATA")) {
        // Made a file of its own by that name.
        (void)DeleteFileW(files::Widened(At("in.txt:origin")).c_str());
        GTEST_SKIP() << "no alternate data streams on this file system (Wine 8 keeps none)";
    }
    const auto result = ConvertInPlace("in.txt");
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(FileBytes(At("in.txt")), "1\n");
    EXPECT_EQ(FileBytes(At("in.txt:origin")), "here");
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"in.txt"});

    // The copy's stream cannot be made: the file stays as it was, its stream too.
    PutFile(At("in.txt"), "2\r\n");
    PutFile(At("in.txt:origin"), "here"); // in case the rewrite dropped it
    calls_.AddFault({WinCall::kOpenHandle, 2, EACCES, L":origin:$DATA"});
    const auto refused = ConvertInPlace("in.txt");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().Message().starts_with("cannot keep the stream 'origin' of"))
        << refused.error().Message();
    EXPECT_EQ(FileBytes(At("in.txt")), "2\r\n");
    EXPECT_EQ(FileBytes(At("in.txt:origin")), "here");
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"in.txt"});
}

} // namespace
} // namespace tarvel::testing

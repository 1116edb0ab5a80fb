// -r on Windows: folder trees walked into an output folder and in place through batch mode, by
// the rules of Linux (sorted by the UTF-8 bytes of the names, version-control folders and links
// passed over and counted, hidden and system files taken), and git's ignores asked of a
// stand-in git.exe on PATH.

#include "app/batch_mode.h"
#include "app/command_line.h"
#include "app/windows/command_arguments.h"
#include "files/process_umask.h"
#include "files/tree_walk.h"
#include "files/windows/quoted_argument.h"
#include "files/windows/wide_text.h"
#include "windows_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#include <winioctl.h>

namespace tarvel::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using testing::FileBytes;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PutFile;
using testing::Utf8Of;
using testing::Utf8Path;

using Tree = std::map<std::string, std::string>;

// What stands under top, by path below it ('\' between names): a file's bytes, or "folder".
Tree TreeOf(const std::string& top) {
    Tree tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Utf8Path(top))) {
        const std::string path = Utf8Of(fs::relative(entry.path(), Utf8Path(top)));
        tree[path] = entry.is_directory() ? std::string("folder") : FileBytes(Utf8Of(entry.path()));
    }
    return tree;
}

std::uint32_t AttributesOf(const std::string& path) {
    return GetFileAttributesW(files::Widened(path).c_str());
}

// Names whose order differs by UTF-16 ("～" U+FF5E after the surrogates of "😀" U+1F600) and
// by UTF-8, which the walk keeps, as on Linux; a capital sorts before a small letter.
const std::string kAccented = "\xc3\xbcn\xc3\xaf.txt"; // ünï.txt
const std::string kWide = "\xef\xbd\x9e.txt";          // ～.txt
const std::string kEmoji = "\xf0\x9f\x98\x80.txt";     // 😀.txt

// The regular files of the tree under src, by path below src, and their bytes.
const Tree kFiles = {
    {"a.txt", "1\n2\n"},      {"B\\c.txt", "B\n"},
    {"sub\\a.txt", "x\ny\n"}, {"sub\\deep\\b.txt", "crlf\r\nlf\n"},
    {"hidden.txt", "h\n"},    {"system.txt", "s\n"},
    {kAccented, "u\n"},       {kWide, "w\n"},
    {kEmoji, "e\n"},
};
// What the walk passes over: the two version-control folders.
constexpr int kSkippedInTree = 2;

std::string CrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

// The copies of the tree's files under prefix ("src\" or ""), with their folders, unix2dos'd;
// the files whose path below src starts with one of left_out are not there.
Tree Copies(const std::string& prefix, const std::vector<std::string>& left_out = {}) {
    Tree tree;
    if (!prefix.empty()) {
        tree[prefix.substr(0, prefix.size() - 1)] = "folder";
    }
    for (const auto& [path, bytes] : kFiles) {
        if (std::ranges::any_of(left_out,
                                [&](const std::string& cut) { return path.starts_with(cut); })) {
            continue;
        }
        tree[prefix + path] = CrLf(bytes);
        for (std::size_t cut = path.find('\\'); cut != std::string::npos;
             cut = path.find('\\', cut + 1)) {
            tree[prefix + path.substr(0, cut)] = "folder";
        }
    }
    return tree;
}

class WindowsTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No git unless a test puts one on PATH: the stand-in's folder, or an empty one.
        std::wstring path(32767, L'\0');
        path.resize(GetEnvironmentVariableW(L"PATH", path.data(), 32767));
        saved_path_ = path;
        fs::create_directories(Utf8Path(At("no-git")));
        SetPath(files::Widened(At("no-git")));
    }
    void TearDown() override {
        SetPath(saved_path_);
        SetEnvironmentVariableW(L"TARVEL_STUB_GIT", nullptr);
    }

    static void SetPath(const std::wstring& path) {
        SetEnvironmentVariableW(L"PATH", path.c_str());
    }

    [[nodiscard]] std::string At(const std::string& name) const { return folder_ + "\\" + name; }

    void MakeFolder(const std::string& name) { fs::create_directories(Utf8Path(At(name))); }

    // The tree under src: kFiles, an empty folder, a .git folder, and a .svn folder below.
    void MakeTree() {
        for (const auto& [path, bytes] : kFiles) {
            const std::string at = At("src\\" + path);
            fs::create_directories(Utf8Path(at).parent_path());
            PutFile(at, bytes);
        }
        MakeFolder("src\\empty");
        MakeFolder("src\\.git\\objects");
        PutFile(At("src\\.git\\config"), "git\n");
        MakeFolder("src\\sub\\.svn");
        PutFile(At("src\\sub\\.svn\\entries"), "svn\n");
        ASSERT_TRUE(SetFileAttributesW(files::Widened(At("src\\hidden.txt")).c_str(),
                                       FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(SetFileAttributesW(files::Widened(At("src\\system.txt")).c_str(),
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    }

    // As tarvel.exe runs: the words parsed, the paths made full, batch mode.
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        Command command = ParseCommandLine(args);
        EXPECT_NE(CommandKind::kUsageError, command.kind) << command.error;
        UseFullPaths(command);
        return RunBatch(command, calls_, {out_, err_, false}, files::kCommonUmask);
    }

    [[nodiscard]] std::string CountLine() const {
        const std::string out = out_.str();
        const std::size_t cut = out.find('\n');
        return cut == std::string::npos ? out : out.substr(cut + 1);
    }

    static std::string Counts(int converted, int failed, int skipped) {
        return std::to_string(converted) + " converted, " + std::to_string(failed) + " failed, " +
               std::to_string(skipped) + " skipped\n";
    }

    testing::TempFolder temp_;
    std::string folder_ = Utf8Of(temp_.path());
    testing::FaultyWindowsCalls calls_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::wstring saved_path_;
};

TEST_F(WindowsTreeTest, TheWalkSortsByTheBytesOfTheUtf8NamesAndTakesHiddenAndSystemFiles) {
    MakeTree();
    files::Result<files::TreeWalk> walk = files::WalkTree(calls_, At("src"), "src", {});
    ASSERT_TRUE(walk) << walk.error().Message();
    const std::vector<std::string> expected = {
        "src\\B\\c.txt",         "src\\a.txt",      "src\\hidden.txt",   "src\\sub\\a.txt",
        "src\\sub\\deep\\b.txt", "src\\system.txt", "src\\" + kAccented, "src\\" + kWide,
        "src\\" + kEmoji,
    };
    EXPECT_THAT(walk.value().files, ElementsAreArray(expected));
    ASSERT_EQ(2U, walk.value().skipped.size());
    EXPECT_EQ("src\\.git\\", walk.value().skipped[0].path);
    EXPECT_EQ("src\\sub\\.svn\\", walk.value().skipped[1].path);
    EXPECT_TRUE(walk.value().failures.empty());
}

// Removes the folder at path (prefixed) with all it holds, with the wide API: std::filesystem
// of this runtime fails on paths longer than MAX_PATH.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path + L"\\" + name);
            } else {
                DeleteFileW((path + L"\\" + name).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// A tree whose paths go beyond the 260 characters of MAX_PATH, in src and in the copies.
class WindowsLongTreeTest : public WindowsTreeTest {
protected:
    void SetUp() override {
        WindowsTreeTest::SetUp();
        for (int depth = 0; depth < 8; ++depth) {
            below_ += "\\" + std::string(40, 'd') + std::to_string(depth);
        }
        fs::create_directories(long_top_ + L"\\" + files::Widened(below_));
        PutFile(LongAt(below_ + "\\deep.txt"), "far\ndown\n");
        ASSERT_GT(At(below_ + "\\deep.txt").size(), std::size_t{MAX_PATH});
        MakeFolder("out");
    }
    // The test's folder is removed by paths that MAX_PATH bounds: the long ones go first.
    void TearDown() override {
        RemoveTree(long_top_ + L"\\src");
        RemoveTree(long_top_ + L"\\out");
        WindowsTreeTest::TearDown();
    }
    // The prefixed form, which std::filesystem needs for such paths.
    [[nodiscard]] std::string LongAt(const std::string& name) const {
        return files::Narrowed(long_top_) + "\\" + name;
    }

    std::string below_ = "src";
    std::wstring long_top_ = L"\\\\?\\" + files::Widened(folder_);
};

TEST_F(WindowsLongTreeTest, AreWalkedAndTheirCopiesFoldersMade) {
    files::Result<files::TreeWalk> walk = files::WalkTree(calls_, At("src"), "src", {});
    ASSERT_TRUE(walk) << walk.error().Message();
    EXPECT_THAT(walk.value().files, ElementsAreArray({below_ + "\\deep.txt"}));
    files::FileAccess access(calls_);
    auto base = access.OpenFolder(At("out\\"));
    ASSERT_TRUE(base) << base.error().Message();
    auto made = access.OpenSubfolder(base.value(), below_ + "\\", At("out\\" + below_ + "\\"));
    ASSERT_TRUE(made) << made.error().Message();
    EXPECT_TRUE(fs::is_directory(Utf8Path(LongAt("out\\" + below_))));
}

TEST_F(WindowsLongTreeTest, AreMirroredWhereTheSystemTellsWhereSuchAFolderStands) {
    // Wine 8's GetFinalPathNameByHandleW fails (ERROR_MORE_DATA) for a folder whose path is
    // longer than MAX_PATH, and the file layer names every output by where its folder stands.
    files::FileAccess access(calls_);
    auto deep = access.OpenFolder(At(below_));
    ASSERT_TRUE(deep) << deep.error().Message();
    if (std::wstring where; calls_.FinalPath(deep.value().fd(), &where) != 0) {
        GTEST_SKIP() << "this system does not tell where a folder deeper than MAX_PATH stands "
                        "(GetFinalPathNameByHandleW fails, as under Wine 8)";
    }
    EXPECT_EQ(0, Run({"unix2dos", "-r", "-o", At("out"), At("src")})) << err_.str();
    EXPECT_EQ(Counts(1, 0, 0), CountLine());
    EXPECT_EQ("far\r\ndown\r\n", FileBytes(LongAt("out\\" + below_ + "\\deep.txt")));
}

// A folder the walk is in cannot be renamed and swapped for another (as a junction would be
// put in its place): its subfolders are opened by their paths, which must lead below it.
TEST_F(WindowsTreeTest, AFolderBeingWalkedCannotBeSwappedForAnother) {
    MakeTree();
    bool swapped = false;
    // The fourth listing is sub's: the top's, B's and empty's come first.
    calls_.BeforeCall(testing::WinCall::kListFolder, 4, [&] {
        swapped = MoveFileW(files::Widened(At("src\\sub")).c_str(),
                            files::Widened(At("src\\moved")).c_str()) != 0;
        if (swapped) {
            fs::create_directories(Utf8Path(At("src\\sub\\deep")));
            PutFile(At("src\\sub\\deep\\planted.txt"), "p\n");
        }
    });
    files::Result<files::TreeWalk> walk = files::WalkTree(calls_, At("src"), "src", {});
    ASSERT_TRUE(walk) << walk.error().Message();
    EXPECT_FALSE(swapped);
    EXPECT_THAT(walk.value().files, Not(::testing::Contains("src\\sub\\deep\\planted.txt")));
    EXPECT_THAT(walk.value().files, ::testing::Contains("src\\sub\\deep\\b.txt"));
}

TEST_F(WindowsTreeTest, TreesAreMirroredIntoTheOutputFolderOrConvertedInPlace) {
    struct Case {
        std::string name;
        std::vector<std::string> args; // paths relative to the test's folder, made full here
        std::string checked;           // the folder whose tree is compared
        Tree tree;
        std::string counts;
        std::vector<std::string> said; // on standard error (with -v)
    };
    const std::string kLinkText = "a file stands where a folder must go";
    const Case cases[] = {
        {"-o beside the tree",
         {"unix2dos", "-r", "-v", "-o", "out", "src"},
         "out",
         Copies("src\\"),
         Counts(9, 0, kSkippedInTree),
         {"src\\.git\\: a version-control folder", "src\\sub\\.svn\\: a version-control"}},
        {"-o inside the tree, the output folder passed over",
         {"unix2dos", "-r", "-v", "-o", "src\\out", "src"},
         "src\\out",
         Copies("src\\"),
         Counts(9, 0, kSkippedInTree + 1),
         {"src\\out\\: the output folder; skipped"}},
        {"src\\. puts its files right into the output folder",
         {"unix2dos", "-r", "-o", "out", "src\\."},
         "out",
         Copies(""),
         Counts(9, 0, kSkippedInTree),
         {}},
        {"a file where a folder must go fails that subtree",
         {"unix2dos", "-r", "-o", "blocked", "src"},
         "blocked",
         [] {
             Tree tree = Copies("src\\", {"sub\\"});
             tree["src\\sub"] = "in the way";
             return tree;
         }(),
         Counts(7, 2, kSkippedInTree),
         {"src\\sub\\a.txt: cannot make folder", kLinkText}},
        {"--include and --exclude, an excluded folder not entered",
         {"unix2dos", "-r", "-v", "--include", "*.txt", "--exclude", "sub/", "--exclude", "/a.txt",
          "-o", "out", "src"},
         "out",
         Copies("src\\", {"sub\\", "a.txt"}),
         Counts(6, 0, 3),
         {"src\\sub\\: excluded by --exclude", "src\\a.txt: excluded by --exclude"}},
        {"-i converts the tree in place",
         {"unix2dos", "-r", "-i", "src"},
         "src",
         [] {
             Tree tree = Copies("");
             tree["empty"] = "folder";
             tree[".git"] = tree[".git\\objects"] = "folder";
             tree[".git\\config"] = "git\n";
             tree["sub\\.svn"] = "folder";
             tree["sub\\.svn\\entries"] = "svn\n";
             return tree;
         }(),
         Counts(9, 0, kSkippedInTree),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a folder of its own.
        folder_ = Utf8Of(temp_.path()) + "\\" + std::to_string(&c - cases);
        MakeTree();
        for (std::size_t i = 0; i + 1 < c.args.size(); ++i) {
            if (c.args[i] == "-o") {
                MakeFolder(c.args[i + 1]);
            }
        }
        if (c.checked == "blocked") {
            MakeFolder("blocked\\src");
            PutFile(At("blocked\\src\\sub"), "in the way");
        }
        std::vector<std::string> args = c.args;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "src" || args[i] == "src\\." || args[i - 1] == "-o") {
                args[i] = At(args[i]);
            }
        }
        const Tree input_before = TreeOf(At("src"));
        Run(args);
        EXPECT_EQ(c.tree, TreeOf(At(c.checked))) << err_.str();
        EXPECT_EQ(c.counts, CountLine()) << err_.str();
        for (const std::string& line : c.said) {
            EXPECT_THAT(err_.str(), HasSubstr(line));
        }
        if (c.checked != "src") {
            const auto without_output = [](Tree tree) {
                std::erase_if(tree, [](const auto& item) { return item.first.starts_with("out"); });
                return tree;
            };
            EXPECT_EQ(without_output(input_before), without_output(TreeOf(At("src"))))
                << "the inputs are untouched";
        } else {
            // Replaced in place, they keep being hidden and system files.
            EXPECT_NE(0U, AttributesOf(At("src\\hidden.txt")) & FILE_ATTRIBUTE_HIDDEN);
            EXPECT_NE(0U, AttributesOf(At("src\\system.txt")) & FILE_ATTRIBUTE_SYSTEM);
        }
    }
}

// A junction and a symbolic link, as a file system lists them: Wine makes neither from a
// program, so the listing says so.
TEST_F(WindowsTreeTest, LinksAndJunctionsAsTheListingShowsThemAreNotFollowed) {
    MakeTree();
    MakeFolder("src\\junction");
    PutFile(At("src\\junction\\inside.txt"), "j\n");
    MakeFolder("src\\folder-link");
    PutFile(At("src\\folder-link\\inside.txt"), "l\n");
    PutFile(At("src\\file-link"), "f\n");
    PutFile(At("src\\deduplicated.txt"), "d\n");
    calls_.EditListings([](std::vector<files::FolderRecord>& records) {
        for (files::FolderRecord& record : records) {
            const auto mark = [&](std::uint32_t tag) {
                record.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                record.reparse_tag = tag;
            };
            if (record.name == L"junction") {
                mark(IO_REPARSE_TAG_MOUNT_POINT);
            } else if (record.name == L"folder-link" || record.name == L"file-link") {
                mark(IO_REPARSE_TAG_SYMLINK);
            } else if (record.name == L"deduplicated.txt") {
                mark(IO_REPARSE_TAG_DEDUP); // holds its own data: a file as any other
            }
        }
    });
    MakeFolder("out");
    EXPECT_EQ(0, Run({"unix2dos", "-r", "-v", "-o", At("out"), At("src")})) << err_.str();
    Tree expected = Copies("src\\");
    expected["src\\deduplicated.txt"] = "d\r\n";
    EXPECT_EQ(expected, TreeOf(At("out")));
    EXPECT_EQ(Counts(10, 0, kSkippedInTree + 3), CountLine());
    EXPECT_THAT(err_.str(), HasSubstr("src\\junction: a junction; not followed in a folder tree"));
    EXPECT_THAT(err_.str(), HasSubstr("src\\folder-link: a symbolic link; not followed"));
    EXPECT_THAT(err_.str(), HasSubstr("src\\file-link: a symbolic link; not followed"));
}

// A folder that cannot be listed, and a copy's folder that cannot be made: that subtree fails
// with the reason, the rest of the tree is converted.
TEST_F(WindowsTreeTest, AFolderThatFailsFailsItsFilesAloneWithTheReason) {
    struct Case {
        std::string name;
        testing::WinFault fault;
        Tree copies;
        std::string counts;
        std::string said;
    };
    const Case cases[] = {
        // The second listing is B's: the top's comes first, then its folders in sorted order.
        {"a folder that cannot be listed",
         {testing::WinCall::kListFolder, 2, EACCES, L""},
         Copies("src\\", {"B\\"}),
         Counts(8, 1, kSkippedInTree),
         "src\\B\\: cannot read folder"},
        {"a copy's folder that cannot be made",
         {testing::WinCall::kCreateFolder, 1, ENOSPC, L"\\B"},
         Copies("src\\", {"B\\"}),
         Counts(8, 1, kSkippedInTree),
         "cannot make folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_ = Utf8Of(temp_.path()) + "\\" + std::to_string(&c - cases);
        MakeTree();
        MakeFolder("out");
        calls_.AddFault(c.fault);
        // One after the other: each copy's folder is opened once.
        EXPECT_EQ(1, Run({"unix2dos", "-r", "-j", "1", "-o", At("out"), At("src")}));
        EXPECT_EQ(c.copies, TreeOf(At("out")));
        EXPECT_EQ(c.counts, CountLine());
        EXPECT_THAT(err_.str(), HasSubstr(c.said));
    }
}

// A junction's reparse data (REPARSE_DATA_BUFFER, mount point): the tag, the data's length,
// then the offsets and lengths in bytes of the target's two names, and the names, each ended by
// a NUL: the target as the system reads it ("\??\C:\...") and as it is printed.
std::vector<std::byte> JunctionData(const std::wstring& target) {
    constexpr std::size_t kTag = 0;
    constexpr std::size_t kDataLength = 4;
    constexpr std::size_t kSubstituteOffset = 8;
    constexpr std::size_t kSubstituteLength = 10;
    constexpr std::size_t kPrintOffset = 12;
    constexpr std::size_t kPrintLength = 14;
    constexpr std::size_t kNames = 16;
    const std::wstring substitute = L"\\??\\" + target;
    const std::size_t substitute_bytes = substitute.size() * sizeof(wchar_t);
    const std::size_t print_bytes = target.size() * sizeof(wchar_t);
    std::vector<std::byte> data(kNames + substitute_bytes + print_bytes + 2 * sizeof(wchar_t));
    const auto put = [&](std::size_t at, std::uint32_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            data[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFFU);
        }
    };
    put(kTag, IO_REPARSE_TAG_MOUNT_POINT, 4);
    put(kDataLength, static_cast<std::uint32_t>(data.size() - kSubstituteOffset), 2);
    put(kSubstituteOffset, 0, 2);
    put(kSubstituteLength, static_cast<std::uint32_t>(substitute_bytes), 2);
    put(kPrintOffset, static_cast<std::uint32_t>(substitute_bytes + sizeof(wchar_t)), 2);
    put(kPrintLength, static_cast<std::uint32_t>(print_bytes), 2);
    std::memcpy(data.data() + kNames, substitute.data(), substitute_bytes);
    std::memcpy(data.data() + kNames + substitute_bytes + sizeof(wchar_t), target.data(),
                print_bytes);
    return data;
}

// Makes link lead to the folder target: a symbolic link, or else a junction; the reason when
// neither can be made. Wine 8 makes neither from a program: its CreateSymbolicLinkW answers
// TRUE and makes nothing, and FSCTL_SET_REPARSE_POINT fails (ERROR_NOT_SUPPORTED). The Unix
// links that Wine shows as reparse points are checked from outside (scripts/windows-batch.sh).
std::optional<std::string> MakeFolderLink(const std::string& link, const std::string& target) {
    const std::wstring wide_link = files::Widened(link);
    const auto made = [&] {
        const DWORD attributes = GetFileAttributesW(wide_link.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (CreateSymbolicLinkW(wide_link.c_str(), files::Widened(target).c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged) &&
        made()) {
        return std::nullopt;
    }
    RemoveDirectoryW(wide_link.c_str());
    if (!CreateDirectoryW(wide_link.c_str(), nullptr)) {
        return "the link's folder could not be made";
    }
    HANDLE folder = CreateFileW(wide_link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    std::vector<std::byte> data = JunctionData(files::Widened(target));
    DWORD returned = 0;
    const bool set =
        folder != INVALID_HANDLE_VALUE &&
        DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                        static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    const DWORD error = GetLastError();
    if (folder != INVALID_HANDLE_VALUE) {
        CloseHandle(folder);
    }
    if (set && made()) {
        return std::nullopt;
    }
    RemoveDirectoryW(wide_link.c_str());
    return "no symbolic link (it may need developer mode) and no junction (error " +
           std::to_string(error) + ") could be made here; Wine 8 makes neither";
}

TEST_F(WindowsTreeTest, ARealLinkIsNeitherWalkedNorWrittenThrough) {
    MakeTree();
    MakeFolder("elsewhere");
    PutFile(At("elsewhere\\far.txt"), "far\n");
    if (const auto why_not = MakeFolderLink(At("src\\link"), At("elsewhere"))) {
        GTEST_SKIP() << *why_not;
    }
    MakeFolder("out");
    EXPECT_EQ(0, Run({"unix2dos", "-r", "-v", "-o", At("out"), At("src")})) << err_.str();
    EXPECT_EQ(Copies("src\\"), TreeOf(At("out")));
    EXPECT_EQ(Counts(9, 0, kSkippedInTree + 1), CountLine());
    EXPECT_THAT(err_.str(), HasSubstr("src\\link: a "));
    EXPECT_THAT(err_.str(), HasSubstr("; not followed in a folder tree"));

    // A link where a copy's folder must go: nothing is written through it.
    MakeFolder("linked-out");
    MakeFolder("target");
    const auto not_made = MakeFolderLink(At("linked-out\\src"), At("target"));
    ASSERT_FALSE(not_made) << *not_made;
    EXPECT_EQ(1, Run({"unix2dos", "-r", "-o", At("linked-out"), At("src")}));
    EXPECT_EQ(Counts(0, 9, kSkippedInTree), CountLine());
    EXPECT_THAT(err_.str(), HasSubstr("a link (symbolic link or junction) stands where a folder "
                                      "must go; it is not followed"));
    EXPECT_TRUE(fs::is_empty(Utf8Path(At("target"))));
}

// The stand-in git.exe's folder: stub-git beside the test program.
std::wstring StubGitFolder() {
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    return program.substr(0, program.rfind(L'\\')) + L"\\stub-git";
}

std::vector<std::vector<std::string>> LoggedCalls(const std::string& log) {
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(FileBytes(log));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string>& words = calls.emplace_back();
        for (std::size_t at = 0, end = 0; (end = line.find('\x1f', at)) != std::string::npos;
             at = end + 1) {
            words.push_back(line.substr(at, end - at));
        }
    }
    return calls;
}

TEST_F(WindowsTreeTest, WhatGitIgnoresIsSkippedAndGitListsEachWorkTreeOnce) {
    // A name with a space and letters beyond ASCII: git must get it as one argument.
    const std::string tree = "work tree \xc3\xbc";
    MakeFolder(tree + "\\build");
    PutFile(At(tree + "\\kept.txt"), "k\n");
    PutFile(At(tree + "\\build\\out.txt"), "o\n");
    PutFile(At(tree + "\\.gitignore"), "build/\n");
    MakeFolder("answers");
    std::string top = At(tree);
    std::ranges::replace(top, '\\', '/');
    PutFile(At("answers\\rev-parse.txt"), top + "\n\n");
    PutFile(At("answers\\ls-files.txt"), std::string(".gitignore\0kept.txt\0", 20));
    SetEnvironmentVariableW(L"TARVEL_STUB_GIT", files::Widened(At("answers")).c_str());
    SetPath(L"C:\\nowhere;" + StubGitFolder());
    MakeFolder("out");

    EXPECT_EQ(0, Run({"unix2dos", "-r", "-v", "-o", At("out"), At(tree), At(tree + "\\.")}))
        << err_.str();
    EXPECT_EQ((Tree{{tree, "folder"},
                    {tree + "\\.gitignore", "build/\r\n"},
                    {tree + "\\kept.txt", "k\r\n"},
                    {".gitignore", "build/\r\n"},
                    {"kept.txt", "k\r\n"}}),
              TreeOf(At("out")));
    EXPECT_EQ(Counts(4, 0, 2), CountLine());
    EXPECT_THAT(err_.str(), HasSubstr("build\\out.txt: ignored by git"));
    const std::vector<std::string> rev_parse = {"-C", At(tree), "rev-parse", "--show-toplevel",
                                                "--show-prefix"};
    // "tree\." names the folder with a separator at its end, which must reach git as it is.
    std::vector<std::string> rev_parse_of_contents = rev_parse;
    rev_parse_of_contents[1] += '\\';
    const std::vector<std::string> ls_files = {"-C",       top,        "ls-files",          "-z",
                                               "--cached", "--others", "--exclude-standard"};
    EXPECT_THAT(LoggedCalls(At("answers\\calls.txt")),
                ElementsAreArray({rev_parse, ls_files, rev_parse_of_contents}));
}

TEST_F(WindowsTreeTest, WithoutGitTheIgnoreFilesAreNotReadAndEveryFileIsTaken) {
    MakeFolder("tree\\build");
    PutFile(At("tree\\build\\out.txt"), "o\n");
    PutFile(At("tree\\.gitignore"), "build/\n");
    SetEnvironmentVariableW(L"TARVEL_STUB_GIT", files::Widened(At("answers")).c_str());
    const std::wstring stub = StubGitFolder();
    const std::wstring stub_parent = stub.substr(0, stub.rfind(L'\\'));
    struct Case {
        std::string name;
        std::wstring path;
        std::wstring working_folder; // empty: as it is
    };
    // A git.exe reached only from the working folder is never run: the tree walked may hold one.
    const Case cases[] = {
        {"a PATH without git.exe", files::Widened(At("no-git")), L""},
        {"git.exe in the working folder, named by \".\"", L".", stub},
        {"git.exe in a folder relative to the working folder", L"stub-git", stub_parent},
        {"git.exe in the working folder, PATH empty", L"", stub},
    };
    std::wstring saved_folder(MAX_PATH, L'\0');
    saved_folder.resize(GetCurrentDirectoryW(MAX_PATH, saved_folder.data()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = "out" + std::to_string(&c - cases);
        MakeFolder(out);
        SetPath(c.path);
        if (!c.working_folder.empty()) {
            ASSERT_TRUE(SetCurrentDirectoryW(c.working_folder.c_str()));
        }
        EXPECT_EQ(0, Run({"unix2dos", "-r", "-o", At(out), At("tree")}));
        SetCurrentDirectoryW(saved_folder.c_str());
        EXPECT_EQ("o\r\n", FileBytes(At(out + "\\tree\\build\\out.txt")));
        EXPECT_THAT(err_.str(), HasSubstr("git could not be run: ignore files are not read"));
    }
}

TEST(QuotedArgumentTest, TheProgramStartedGetsEachArgumentBackAsItWas) {
    const std::vector<std::wstring> arguments = {
        L"plain",   L"two words",        L"",       L"\"",     L"a\"b",      L"back\\slash",
        L"C:\\",    L"C:\\with space\\", L"a\\\"b", L"\\\\\"", L"tab\there", L"\\\\server\\share",
        L"end\\\\", L"\xfc\x4e2d",
    };
    int count = 0;
    const std::wstring line = files::CommandLineOf(L"C:\\Program Files\\git.exe", arguments);
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(nullptr, words);
    std::vector<std::wstring> split(words + 1, words + count);
    EXPECT_EQ(L"C:\\Program Files\\git.exe", std::wstring(words[0]));
    LocalFree(words);
    EXPECT_EQ(arguments, split);
}

} // namespace
} // namespace tarvel::app

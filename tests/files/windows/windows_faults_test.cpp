// Failures of the Windows calls beneath an output, made on purpose through the seam: each is
// reported with the system's reason, leaves no temporary behind and leaves an older output
// byte for byte as it was. In place the same holds for every call that keeps what the file
// carries and for the last look at it, and another program's change that lands right before
// that look is kept.

#include "windows_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace tarvel::testing {
namespace {

struct FaultCase {
    const char* name;
    WinFault fault;
    std::string reason; // what the message ends with
};

class WindowsFaultTest : public WindowsFilesTest,
                         public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WindowsFaultTest, AFailedOutputLeavesTheOlderOneAndNoTemporary) {
    PutFile(At("out.txt"), "old");
    files::OutputFolder folder = OpenOut();
    calls_.AddFault(GetParam().fault);
    // More than the 4 KiB buffer, so the writes go through the background writer too.
    const files::Status written = WriteOutput(folder, "out.txt", std::string(20000, 'n'));
    ASSERT_FALSE(written);
    const std::string message = written.error().Message();
    EXPECT_TRUE(message.ends_with(GetParam().reason)) << message;
    EXPECT_NE(message.find("'" + At("out.txt") + "'"), std::string::npos) << message;
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(FileBytes(At("out.txt")), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WindowsFaultTest,
    ::testing::Values(
        FaultCase{"DiskFullAtTheFirstWrite",
                  {WinCall::kPwrite, 1, ENOSPC, {}},
                  "No space left on device"},
        FaultCase{"DiskFullLater", {WinCall::kPwrite, 3, ENOSPC, {}}, "No space left on device"},
        FaultCase{"RenameRefused", {WinCall::kRenameTo, 1, EACCES, {}}, "Permission denied"},
        FaultCase{
            "MarkNotTakenAway", {WinCall::kSetDeleteOnClose, 2, EIO, {}}, "Input/output error"},
        FaultCase{
            "TemporaryNotCreatable", {WinCall::kOpenHandle, 2, EROFS, {}}, "Read-only file system"},
        FaultCase{"FolderPlaceUnknown", {WinCall::kFinalPath, 2, EIO, {}}, "Input/output error"},
        FaultCase{"NoIdentityForTheTemporary",
                  {WinCall::kGetInformation, 2, EIO, {}},
                  "Input/output error"}),
    [](const auto& row) { return std::string(row.param.name); });

using WindowsOutputTest = WindowsFilesTest;

TEST_F(WindowsOutputTest, ATemporaryWindowsWillNotMarkIsRemovedByItsName) {
    PutFile(At("out.txt"), "old");
    files::OutputFolder folder = OpenOut();
    // Refused at creation, when thrown away, and again once the file is no longer read-only.
    for (int refusal = 0; refusal < 3; ++refusal) {
        calls_.AddFault({WinCall::kSetDeleteOnClose, 1, EACCES, {}});
    }
    {
        auto created = files_.CreateOutput(folder, "out.txt", At("out.txt"), 0644, 16, true);
        ASSERT_TRUE(created) << created.error().Message();
    }
    EXPECT_EQ(calls_.Count(WinCall::kRemoveFile), 1);
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(FileBytes(At("out.txt")), "old");
}

TEST_F(WindowsOutputTest, ShortWritesStillGiveTheWholeOutput) {
    files::OutputFolder folder = OpenOut();
    calls_.SetShortWrites(7);
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        bytes += std::to_string(i) + "\r\n";
    }
    ASSERT_TRUE(WriteOutput(folder, "out.txt", bytes));
    EXPECT_EQ(FileBytes(At("out.txt")), bytes);
}

// A copy into an output folder is whole but not written to the disk before its rename, however
// large, new or replacing an older output: that flush cost most of a large copy's time.
TEST_F(WindowsOutputTest, ALargeCopyIsRenamedWithoutAFlushToTheDisk) {
    PutFile(At("old.txt"), "old");
    files::OutputFolder folder = OpenOut();
    const std::string bytes(3 << 20, 'x');
    for (const char* name : {"new.txt", "old.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteOutput(folder, name, bytes));
        EXPECT_EQ(FileBytes(At(name)), bytes);
    }
    EXPECT_EQ(calls_.Count(WinCall::kWriteBack), 0);
}

TEST_F(WindowsOutputTest, ATakenHiddenNameIsFollowedByAnother) {
    files::OutputFolder folder = OpenOut();
    // The output folder's own open is the first; the next two hidden names are taken.
    calls_.AddFault({WinCall::kOpenHandle, 1, EEXIST, L".out.txt.tarvel-"});
    calls_.AddFault({WinCall::kOpenHandle, 2, EEXIST, L".out.txt.tarvel-"});
    ASSERT_TRUE(WriteOutput(folder, "out.txt", "text"));
    EXPECT_EQ(FileBytes(At("out.txt")), "text");
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"out.txt"});
}

TEST_F(WindowsOutputTest, AFailedReadIsReportedWithTheFilesName) {
    PutFile(At("in.txt"), std::string(10000, 'x'));
    auto in = files_.OpenRead(At("in.txt"));
    ASSERT_TRUE(in);
    calls_.AddFault({WinCall::kPread, 1, EIO, {}});
    auto got = in.value().ReadAt(0, 100);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), "cannot read '" + At("in.txt") + "': Input/output error");
}

// A temporary refused the rights to take a security descriptor is made without them; one
// refused outright is reported.
TEST_F(WindowsOutputTest, AnOutputIsMadeWhereTheFolderGrantsLessThanAskedFor) {
    files::OutputFolder folder = OpenOut();
    calls_.AddFault({WinCall::kOpenHandle, 1, EACCES, L".out.txt.tarvel-"});
    ASSERT_TRUE(WriteOutput(folder, "out.txt", "text"));
    EXPECT_EQ(FileBytes(At("out.txt")), "text");
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"out.txt"});

    // Each fault counts the calls it has not struck: the second strikes the retry.
    calls_.AddFault({WinCall::kOpenHandle, 1, EACCES, L".new.txt.tarvel-"});
    calls_.AddFault({WinCall::kOpenHandle, 1, EACCES, L".new.txt.tarvel-"});
    const files::Status refused = WriteOutput(folder, "new.txt", "text");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(),
              "cannot create '" + At("new.txt") + "': Permission denied");
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"out.txt"});
}

struct InPlaceFaultCase {
    const char* name;
    std::vector<WinFault> faults;
    std::string operation; // the message: "cannot OPERATION 'PATH': REASON"
    std::string reason;
};

class WindowsInPlaceFaultTest : public WindowsFilesTest,
                                public ::testing::WithParamInterface<InPlaceFaultCase> {};

// The file stays byte for byte as it was, with nothing beside it, whichever call fails.
TEST_P(WindowsInPlaceFaultTest, AFailureLeavesTheFileAsItWasAndNothingBesideIt) {
    PutFile(At("in.txt"), "1\r\n2\r\n");
    ASSERT_TRUE(SetFileAttributesW(files::Widened(At("in.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    const DWORD attributes = GetFileAttributesW(files::Widened(At("in.txt")).c_str());
    for (const WinFault& fault : GetParam().faults) {
        calls_.AddFault(fault);
    }
    const auto result = ConvertInPlace("in.txt");
    ASSERT_FALSE(result);
    const std::string message = result.error().Message();
    EXPECT_TRUE(message.starts_with("cannot " + GetParam().operation + " '")) << message;
    EXPECT_TRUE(message.ends_with("in.txt': " + GetParam().reason)) << message;
    EXPECT_EQ(FileBytes(At("in.txt")), "1\r\n2\r\n");
    EXPECT_EQ(GetFileAttributesW(files::Widened(At("in.txt")).c_str()), attributes);
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"in.txt"});
    (void)SetFileAttributesW(files::Widened(At("in.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The calls of a file's basic information, in order: its stamp when opened, its attributes to
// keep, and the last look through the open file and by its name.
constexpr int kKeptAttributesRead = 2;
constexpr int kLastLookThroughTheFile = 3;
constexpr int kLastLookByName = 4;

INSTANTIATE_TEST_SUITE_P(
    Faults, WindowsInPlaceFaultTest,
    ::testing::Values(
        InPlaceFaultCase{"StampNotReadable",
                         {{WinCall::kGetBasicInformation, 1, EIO, {}}},
                         "open",
                         "Input/output error"},
        InPlaceFaultCase{"SecurityNotReadable",
                         {{WinCall::kGetSecurity, 1, EIO, {}}},
                         "read the security descriptor of",
                         "Input/output error"},
        InPlaceFaultCase{"SecurityNotGiven",
                         {{WinCall::kSetSecurity, 1, EIO, {}}},
                         "keep the security descriptor of",
                         "Input/output error"},
        InPlaceFaultCase{
            "NeitherOwnerNorAccessListGiven",
            {{WinCall::kSetSecurity, 1, EPERM, {}}, {WinCall::kSetSecurity, 1, EACCES, {}}},
            "keep the access control list of",
            "Permission denied"},
        InPlaceFaultCase{"CopyWithoutTheRightToTakeADescriptor",
                         {{WinCall::kOpenHandle, 1, EACCES, L".in.txt.tarvel-"}},
                         "keep the access control list of",
                         "Permission denied"},
        InPlaceFaultCase{"AttributesNotReadable",
                         {{WinCall::kGetBasicInformation, kKeptAttributesRead, EIO, {}}},
                         "read the attributes of",
                         "Input/output error"},
        InPlaceFaultCase{"AttributesNotGiven",
                         {{WinCall::kSetBasicInformation, 1, EIO, {}}},
                         "keep the attributes of",
                         "Input/output error"},
        InPlaceFaultCase{"StreamsNotListed",
                         {{WinCall::kListStreams, 1, EIO, {}}},
                         "read the streams of",
                         "Input/output error"},
        InPlaceFaultCase{"CopyNotOnTheDisk",
                         {{WinCall::kWriteBack, 1, EIO, {}}},
                         "write to the disk",
                         "Input/output error"},
        InPlaceFaultCase{"FileNotLookedAtAgain",
                         {{WinCall::kGetBasicInformation, kLastLookThroughTheFile, EIO, {}}},
                         "look again at",
                         "Input/output error"},
        InPlaceFaultCase{"NameNotLookedAtAgain",
                         {{WinCall::kGetBasicInformation, kLastLookByName, EIO, {}}},
                         "look again at",
                         "Input/output error"},
        InPlaceFaultCase{"MarkNotTakenAway",
                         {{WinCall::kSetDeleteOnClose, 2, EIO, {}}},
                         "create",
                         "Input/output error"},
        InPlaceFaultCase{"RenameRefused",
                         {{WinCall::kRenameTo, 1, EACCES, {}}},
                         "replace",
                         "Permission denied"}),
    [](const auto& row) { return std::string(row.param.name); });

using WindowsInPlaceTest = WindowsFilesTest;

// Where the user may not give the copy the file's owner, it is the user's own, with the file's
// access control list; a file system without streams has none to copy. Both are converted.
TEST_F(WindowsInPlaceTest, WhatTheSystemDoesNotAllowOrHaveIsNoFailure) {
    struct Case {
        const char* what;
        WinFault fault;
    };
    for (const Case& c : {Case{"the owner may not be given", {WinCall::kSetSecurity, 1, EPERM, {}}},
                          Case{"no streams here", {WinCall::kListStreams, 1, EOPNOTSUPP, {}}}}) {
        SCOPED_TRACE(c.what);
        PutFile(At("in.txt"), "1\r\n");
        ASSERT_TRUE(SetAccessList(At("in.txt"), "D:P(A;;FA;;;WD)"));
        const std::string security = SecurityOf(At("in.txt"));
        calls_.AddFault(c.fault);
        const auto result = ConvertInPlace("in.txt");
        ASSERT_TRUE(result) << result.error().Message();
        EXPECT_EQ(FileBytes(At("in.txt")), "1\n");
        // The owner is the user's own anyway, here.
        EXPECT_EQ(SecurityOf(At("in.txt")), security);
        EXPECT_EQ(Listing(folder_), std::vector<std::string>{"in.txt"});
    }
}

constexpr std::int64_t kLongAgo = 126227808000000000; // 1 January 2001, in ticks since 1601

void SetLastWriteTime(const std::string& path, std::int64_t ticks) {
    HANDLE file = CreateFileW(files::Widened(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
}

void WriteAt(const std::string& path, DWORD access, std::string_view bytes) {
    HANDLE file = CreateFileW(files::Widened(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    EXPECT_EQ(put, bytes.size());
    CloseHandle(file);
}

// Another program changes the file between the conversion's last write and its rename (held
// there by the seam, at the flush of the copy to the disk): the file keeps what that program
// made of it, the copy is dropped and nothing stays beside it.
TEST_F(WindowsInPlaceTest, AFileChangedWhileBeingConvertedIsLeftAsTheOtherWriterMadeIt) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> write;
        std::string after;
        std::vector<std::string> listing = {"in.txt"};
    };
    const std::string backup = At("in.txt~");
    // Windows renames nothing over a file that is open, as this one is until its rename: an
    // editor's save that makes a new file can only move the file away first.
    const std::vector<Case> cases = {
        {"a line appended",
         [](const std::string& path) { WriteAt(path, FILE_APPEND_DATA, "3\r\n"); },
         "1\r\n2\r\n3\r\n"},
        {"rewritten, the same length",
         [](const std::string& path) { WriteAt(path, GENERIC_WRITE, "9"); }, "9\r\n2\r\n"},
        // Of the same length and time: only the name tells.
        {"an editor's save: the file kept as a backup, a new one at its name",
         [&](const std::string& path) {
             ASSERT_TRUE(MoveFileW(files::Widened(path).c_str(), files::Widened(backup).c_str()));
             PutFile(path, "3\r\n4\r\n");
             SetLastWriteTime(path, kLongAgo);
         },
         "3\r\n4\r\n",
         {"in.txt", "in.txt~"}},
        // The file system's clock may not have moved on since: the seam moves its answers on.
        {"its attributes or security changed, nothing else",
         [&](const std::string&) { calls_.MoveChangeTimes(true); }, "1\r\n2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutFile(At("in.txt"), "1\r\n2\r\n");
        // Long ago, so that a write now shows in the time of the last write, however coarse
        // the file system's clock.
        SetLastWriteTime(At("in.txt"), kLongAgo);
        calls_.BeforeCall(WinCall::kWriteBack, 1, [&] { c.write(At("in.txt")); });
        const auto result = ConvertInPlace("in.txt");
        calls_.MoveChangeTimes(false);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().Message().ends_with(
            "in.txt': changed while being converted; left as it was"))
            << result.error().Message();
        EXPECT_EQ(FileBytes(At("in.txt")), c.after);
        EXPECT_EQ(Listing(folder_), c.listing);
        (void)DeleteFileW(files::Widened(backup).c_str());
    }
}

} // namespace
} // namespace tarvel::testing

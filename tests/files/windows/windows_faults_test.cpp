// Failures of the Windows calls beneath an output, made on purpose through the seam: each is
// reported with the system's reason, leaves no temporary behind and leaves an older output
// byte for byte as it was.

#include "windows_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tarvel::testing {
namespace {

struct FaultCase {
    const char* name;
    WinFault fault;
    std::string reason; // what the message ends with
};

class WindowsFaultTest : public WindowsFilesTest, public ::testing::WithParamInterface<FaultCase> {};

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
        FaultCase{"DiskFullAtTheFirstWrite", {WinCall::kPwrite, 1, ENOSPC, {}}, "No space left on device"},
        FaultCase{"DiskFullLater", {WinCall::kPwrite, 3, ENOSPC, {}}, "No space left on device"},
        FaultCase{"RenameRefused", {WinCall::kRenameTo, 1, EACCES, {}}, "Permission denied"},
        FaultCase{"MarkNotTakenAway", {WinCall::kSetDeleteOnClose, 2, EIO, {}}, "Input/output error"},
        FaultCase{"TemporaryNotCreatable", {WinCall::kOpenHandle, 2, EACCES, {}}, "Permission denied"},
        FaultCase{"FolderPlaceUnknown", {WinCall::kFinalPath, 2, EIO, {}}, "Input/output error"},
        FaultCase{"NoIdentityForTheTemporary", {WinCall::kGetInformation, 2, EIO, {}},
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

} // namespace
} // namespace tarvel::testing

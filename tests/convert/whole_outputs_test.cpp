// A conversion's output appears whole or not at all: stopped at any stage it leaves an older
// output byte for byte (or nothing), a link that leads to the input is never replaced, and two
// processes writing one output name at once each leave a whole result, never a mix.

#include "converter_fixture.h"
#include "files/system_calls.h"
#include "platform/unattended_desktop.h"
#include "support/bytes_equal.h"
#include "support/mixed_text.h"
#include "support/reference_model.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarvel::convert {
namespace {

using testing::BytesEqual;
using testing::FolderListing;
using testing::ReadFile;
using testing::WriteFile;

// Where in the conversion the user asks to stop (at a hand-over, the run's only chance).
enum class Stage { kFirstHandOver, kMidFile, kAfterTheLastBlock };

TEST_F(ConverterTest, StoppingAtAnyStageLeavesTheOldOutputOrNothing) {
    constexpr std::size_t kSmallBuffer = 64 * 1024; // so that bytes are written before a stop
    const std::string old_output = "an older output, which must survive\r\n";
    for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
        // Three hand-over periods of 16000 x 11 (unix2dos) or 22 x 11 x 1024 (dos2unix) bytes:
        // the last hand-over comes after the last block.
        const std::int64_t period = direction == Direction::kLfToCrLf ? 176'000 : 242 * 1024;
        const std::string input = testing::MixedText(static_cast<std::size_t>(3 * period), 11);
        WriteFile(in_, input);
        for (const bool old : {false, true}) {
            for (const std::size_t buffer : {files::FileAccess::kDefaultBufferSize, kSmallBuffer}) {
                for (const Stage stage :
                     {Stage::kFirstHandOver, Stage::kMidFile, Stage::kAfterTheLastBlock}) {
                    SCOPED_TRACE(std::string(Name(direction)) + (old ? ", old output" : "") +
                                 ", buffer " + std::to_string(buffer) + ", stage " +
                                 std::to_string(static_cast<int>(stage)));
                    std::filesystem::remove(out_);
                    if (old) {
                        WriteFile(out_, old_output);
                    }
                    const std::int64_t hand_overs =
                        direction == Direction::kLfToCrLf ? 3 : 3 * 1024;
                    const std::int64_t at = stage == Stage::kFirstHandOver ? 1
                                            : stage == Stage::kMidFile     ? hand_overs / 2
                                                                           : hand_overs;
                    testing::FakeDesktop desktop;
                    desktop.AtHandOver(at, [&] { desktop.RequestQuit(); });
                    files::FileAccess files(calls_, buffer);
                    ConvertServices services{files, desktop};
                    auto result = direction == Direction::kLfToCrLf
                                      ? ConvertLfToCrLf(in_, out_, services)
                                      : ConvertCrLfToLf(in_, out_, services);
                    ASSERT_TRUE(result) << result.error().Message();
                    EXPECT_EQ(Completion::kStopped, result.value().completion);
                    if (old) {
                        EXPECT_TRUE(BytesEqual(old_output, ReadFile(out_)));
                    }
                    const std::vector<std::string> listed =
                        old ? std::vector<std::string>{"in.txt", "out.txt"}
                            : std::vector<std::string>{"in.txt"};
                    EXPECT_EQ(listed, FolderListing(folder_.path().string()));
                    EXPECT_TRUE(BytesEqual(input, ReadFile(in_)));
                    EXPECT_EQ(0, calls_.open_descriptors());
                }
            }
        }
    }
}

// Replacing a link that leads to the input would take the input's name from the user: such an
// output is refused like the input itself, and so is a second hard link to it.
TEST_F(ConverterTest, AnOutputNameThatLeadsToTheInputIsRefused) {
    WriteFile(in_, "a\nb\n");
    struct Case {
        const char* what;
        int (*make)(const char*, const char*);
    };
    const Case cases[] = {{"symbolic link", symlink}, {"hard link", link}};
    for (const Case& c : cases) {
        for (const Direction direction : {Direction::kLfToCrLf, Direction::kCrLfToLf}) {
            SCOPED_TRACE(std::string(c.what) + ", " + Name(direction));
            std::filesystem::remove(out_);
            ASSERT_EQ(0, c.make(in_.c_str(), out_.c_str()));
            auto result = Convert(direction, in_, out_);
            ASSERT_FALSE(result);
            EXPECT_EQ("cannot write '" + out_ + "': it is the input file itself",
                      result.error().Message());
            EXPECT_EQ("a\nb\n", ReadFile(in_));
            EXPECT_EQ(std::string(c.what) == "symbolic link", std::filesystem::is_symlink(out_));
        }
    }
}

// Two programs converting into one folder at once: whichever finishes last owns the name, and
// what stands there is one whole result, never a mix of both nor a cut-off copy.
TEST_F(ConverterTest, TwoProcessesWritingOneOutputNameEachLeaveAWholeResult) {
    const std::vector<std::string> inputs = {std::string(3'000'000, '\n'),
                                             testing::MixedText(2'500'000, 5)};
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        WriteFile(folder_ / ("in" + std::to_string(i)), inputs[i]);
        expected.push_back(testing::ModelLfToCrLf(inputs[i]));
    }
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<pid_t> children;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                files::PosixSystemCalls calls;
                files::FileAccess files(calls);
                platform::UnattendedDesktop desktop;
                ConvertServices services{files, desktop};
                const bool converted =
                    ConvertLfToCrLf(folder_ / ("in" + std::to_string(i)), out_, services).ok();
                _exit(converted ? 0 : 1);
            }
            children.push_back(child);
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string result = ReadFile(out_);
        EXPECT_TRUE(result == expected[0] || result == expected[1])
            << "a result of " << result.size() << " bytes is neither input's whole conversion";
        EXPECT_EQ((std::vector<std::string>{"in0", "in1", "out.txt"}),
                  FolderListing(folder_.path().string()));
    }
}

} // namespace
} // namespace tarvel::convert

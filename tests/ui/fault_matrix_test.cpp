// One failing system call at each step of converting the middle entry of a run: the entry fails
// with the system's reason, nothing half-written is left, and the other entries and every input
// come out as they should.

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "support/bytes_equal.h"
#include "support/fake_desktop.h"
#include "support/faulty_system_calls.h"
#include "support/mixed_text.h"
#include "support/reference_model.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::ui {
namespace {

using testing::BytesEqual;
using testing::Call;
using testing::Exists;
using testing::Fault;
using ::testing::HasSubstr;
using testing::MixedText;
using testing::ReadFile;
using testing::WriteFile;

// Small enough that reading and writing each entry take many calls.
constexpr std::size_t kSmallBuffer = 4096;
const std::vector<std::string> kNames = {"a.txt", "b.txt", "c.txt"};

enum class Variant { kEmptyFolder, kOldOutputs };

// One run of a.txt, b.txt and c.txt into an output folder that is empty or holds older outputs
// longer than the new ones.
struct Rig {
    explicit Rig(Variant variant) {
        std::filesystem::create_directory(src);
        std::filesystem::create_directory(out);
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            inputs.push_back(MixedText(250'000 + 50'000 * i, static_cast<std::uint32_t>(7 + i)));
            expected.push_back(testing::ModelLfToCrLf(inputs[i]));
            old_outputs.push_back(std::string(expected[i].size() + 5'000, 'o'));
            WriteFile(src + "/" + kNames[i], inputs[i]);
            if (variant == Variant::kOldOutputs) {
                WriteFile(out + "/" + kNames[i], old_outputs[i]);
            }
        }
        form.AddInputEntries(src + "/", kNames, static_cast<std::int32_t>(kNames.size()));
        form.Text1.SetText(out);
    }

    // Runs action once, at the hand-over that starts entry number (1-based).
    void AtEntryStart(std::int64_t number, std::function<void()> action) {
        desktop.EveryHandOver([this, number, action = std::move(action), done = false]() mutable {
            if (!done && form.Label1.caption() != kStatusReady &&
                form.progress().entry_number == number) {
                done = true;
                action();
            }
        });
    }

    void Start() { form.Check3.UserClick(); }

    testing::TempFolder folder;
    std::string src = folder / "src";
    std::string out = folder / "out";
    std::vector<std::string> inputs;
    std::vector<std::string> expected;
    std::vector<std::string> old_outputs;
    testing::FaultySystemCalls calls;
    testing::FakeDesktop desktop;
    files::FileAccess files{calls, kSmallBuffer};
    dialogs::DialogPlatform dialog_platform{desktop};
    FrmMain form{FormServices{desktop, files, dialog_platform.services()}};
};

// How many calls of a kind converting b.txt takes in a run without faults.
int CountCallsForB(Variant variant, Call call) {
    Rig rig(variant);
    int at_b = 0;
    int at_c = 0;
    bool seen_b = false;
    bool seen_c = false;
    rig.desktop.EveryHandOver([&] {
        if (rig.form.Label1.caption() == kStatusReady) {
            return;
        }
        if (!seen_b && rig.form.progress().entry_number == 2) {
            seen_b = true;
            at_b = rig.calls.count(call);
        }
        if (!seen_c && rig.form.progress().entry_number == 3) {
            seen_c = true;
            at_c = rig.calls.count(call);
        }
    });
    rig.Start();
    EXPECT_TRUE(rig.form.last_run().failures.empty());
    return at_c - at_b;
}

// The same, counted once for each variant and kind.
int CallsForB(Variant variant, Call call) {
    static std::map<std::pair<Variant, Call>, int> counted;
    const auto [found, added] = counted.try_emplace({variant, call}, 0);
    if (added) {
        found->second = CountCallsForB(variant, call);
    }
    return found->second;
}

enum class Target { kInput, kOutput };
// Which of b.txt's calls of the kind fails, counted from the start of b.txt's conversion.
enum class Which { kFirst, kSecond, kThird, kMiddle, kLastButOne, kLast };
// What is at b.txt's output path after the run.
enum class Left { kNothing, kOldOutput };

struct FailurePoint {
    const char* name;
    Variant variant;
    Call call;
    Which which;
    Target target;
    int errno_value;
    const char* operation; // as the message words it: "cannot <operation> '<path>'"
    Left left;
};

void PrintTo(const FailurePoint& point, std::ostream* os) {
    *os << point.name;
}

using enum Variant;
using enum Which;
using enum Target;
using enum Left;

// The matrix: failure point x what the run leaves. The input is opened and looked at; then what
// stands at the output's name is looked at (and, over an old output, whether the user may write
// it); the output is written as a temporary created in the folder and looked at for its identity;
// once complete it is linked in under its name, or (over an old output) under a hidden name,
// closed and renamed over the old one. With the background writer, the last write is the flush
// before the naming and the one before it the last write made behind the conversion. Until the
// rename an old output stays exactly as it was.
// clang-format off
const FailurePoint kFailurePoints[] = {
    // name                    variant       call              which        target   errno   reports    b's output
    {"Empty_OpenInput",        kEmptyFolder, Call::kOpen,      kFirst,      kInput,  EACCES, "open",    kNothing},
    {"Empty_InputFstat",       kEmptyFolder, Call::kFstat,     kFirst,      kInput,  EIO,    "open",    kNothing},
    // (Into a folder that was empty, a name is looked at only when its link finds it taken: see
    // AFileThatComesToStandAtTheNameIsLookedAtBeforeItIsReplaced.)
    {"Empty_CreateTemporary",  kEmptyFolder, Call::kOpenat,    kFirst,      kOutput, EDQUOT, "create",  kNothing},
    {"Empty_FirstRead",        kEmptyFolder, Call::kPread,     kFirst,      kInput,  EIO,    "read",    kNothing},
    {"Empty_MiddleRead",       kEmptyFolder, Call::kPread,     kMiddle,     kInput,  EIO,    "read",    kNothing},
    {"Empty_LastRead",         kEmptyFolder, Call::kPread,     kLast,       kInput,  EIO,    "read",    kNothing},
    {"Empty_FirstWrite",       kEmptyFolder, Call::kPwrite,    kFirst,      kOutput, ENOSPC, "write",   kNothing},
    {"Empty_MiddleWrite",      kEmptyFolder, Call::kPwrite,    kMiddle,     kOutput, EDQUOT, "write",   kNothing},
    {"Empty_LastWriteBehind",  kEmptyFolder, Call::kPwrite,    kLastButOne, kOutput, EIO,    "write",   kNothing},
    {"Empty_FlushBeforeName",  kEmptyFolder, Call::kPwrite,    kLast,       kOutput, ENOSPC, "write",   kNothing},
    {"Empty_LinkUnderName",    kEmptyFolder, Call::kLinkat,    kFirst,      kOutput, ENOSPC, "create",  kNothing},
    {"Empty_CloseOutput",      kEmptyFolder, Call::kClose,     kFirst,      kOutput, EIO,    "close",   kNothing},
    // Over an old output, every failure leaves it byte for byte.
    {"Old_OpenInput",          kOldOutputs,  Call::kOpen,      kFirst,      kInput,  EACCES, "open",    kOldOutput},
    {"Old_InputFstat",         kOldOutputs,  Call::kFstat,     kFirst,      kInput,  EIO,    "open",    kOldOutput},
    {"Old_LookAtOutput",       kOldOutputs,  Call::kFstatat,   kFirst,      kOutput, EIO,    "look up", kOldOutput},
    {"Old_MayNotBeWritten",    kOldOutputs,  Call::kFaccessat, kFirst,      kOutput, EACCES, "create",  kOldOutput},
    {"Old_CreateTemporary",    kOldOutputs,  Call::kOpenat,    kFirst,      kOutput, EDQUOT, "create",  kOldOutput},
    // (Into an empty folder the temporary's identity is never asked for: no fstat to fail.)
    {"Old_TemporaryFstat",     kOldOutputs,  Call::kFstat,     kFirst,      kOutput, EIO,    "create",  kOldOutput},
    {"Old_FirstRead",          kOldOutputs,  Call::kPread,     kFirst,      kInput,  EIO,    "read",    kOldOutput},
    {"Old_MiddleRead",         kOldOutputs,  Call::kPread,     kMiddle,     kInput,  EIO,    "read",    kOldOutput},
    {"Old_LastRead",           kOldOutputs,  Call::kPread,     kLast,       kInput,  EIO,    "read",    kOldOutput},
    {"Old_FirstWrite",         kOldOutputs,  Call::kPwrite,    kFirst,      kOutput, ENOSPC, "write",   kOldOutput},
    {"Old_MiddleWrite",        kOldOutputs,  Call::kPwrite,    kMiddle,     kOutput, EDQUOT, "write",   kOldOutput},
    {"Old_LastWriteBehind",    kOldOutputs,  Call::kPwrite,    kLastButOne, kOutput, EIO,    "write",   kOldOutput},
    {"Old_FlushBeforeName",    kOldOutputs,  Call::kPwrite,    kLast,       kOutput, ENOSPC, "write",   kOldOutput},
    {"Old_LinkBesideOld",      kOldOutputs,  Call::kLinkat,    kFirst,      kOutput, EMLINK, "create",  kOldOutput},
    {"Old_CloseOutput",        kOldOutputs,  Call::kClose,     kFirst,      kOutput, EIO,    "close",   kOldOutput},
    {"Old_RenameOverOld",      kOldOutputs,  Call::kRenameat,  kFirst,      kOutput, EIO,    "replace", kOldOutput},
};
// clang-format on

class FaultMatrixTest : public ::testing::TestWithParam<FailurePoint> {};

TEST_P(FaultMatrixTest, OneFailingCallFailsOnlyItsEntryAndLeavesNoPartialOutput) {
    const FailurePoint& point = GetParam();
    int nth = 0;
    switch (point.which) {
    case kFirst:
        nth = 1;
        break;
    case kSecond:
        nth = 2;
        break;
    case kThird:
        nth = 3;
        break;
    case kMiddle:
    case kLastButOne:
    case kLast: {
        const int calls = CallsForB(point.variant, point.call);
        ASSERT_GE(calls, 4) << "too few calls to tell the first, middle and last apart";
        nth = point.which == kMiddle ? calls / 2 : point.which == kLast ? calls : calls - 1;
        break;
    }
    }

    Rig rig(point.variant);
    const std::string b_input = rig.src + "/b.txt";
    const std::string b_output = rig.out + "/b.txt";
    // Every call in the output folder while b.txt is converted is b.txt's.
    const std::string& failing_path = point.target == kInput ? b_input : rig.out;
    rig.AtEntryStart(2, [&] {
        rig.calls.AddFault(Fault{point.call, nth, point.errno_value, failing_path});
    });
    rig.Start();

    for (std::size_t i = 0; i < kNames.size(); ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_TRUE(BytesEqual(rig.inputs[i], ReadFile(rig.src + "/" + kNames[i])));
    }
    EXPECT_TRUE(BytesEqual(rig.expected[0], ReadFile(rig.out + "/a.txt")));
    EXPECT_TRUE(BytesEqual(rig.expected[2], ReadFile(rig.out + "/c.txt")));
    if (point.left == kNothing) {
        EXPECT_FALSE(Exists(b_output))
            << "left behind: " << ReadFile(b_output).size() << " bytes at " << b_output;
    } else {
        ASSERT_TRUE(Exists(b_output));
        EXPECT_TRUE(BytesEqual(rig.old_outputs[1], ReadFile(b_output)));
    }

    const std::string line = "b.txt: cannot " + std::string(point.operation) + " '" +
                             (point.target == kInput ? b_input : b_output) +
                             "': " + std::strerror(point.errno_value);
    ASSERT_EQ(1u, rig.form.last_run().failures.size());
    EXPECT_EQ(line, rig.form.last_run().failures[0].Line());
    EXPECT_EQ(2, rig.form.last_run().converted);
    ASSERT_EQ(1u, rig.desktop.messages().size());
    EXPECT_EQ("1 file was not converted:\nIn " + (point.target == kInput ? rig.src : rig.out) +
                  "/:\n  b.txt: cannot " + point.operation + ": " +
                  std::strerror(point.errno_value),
              rig.desktop.boxes().back().details);
    EXPECT_TRUE(rig.desktop.boxes().back().warning);
    // No temporary is left behind.
    const std::vector<std::string> listed =
        point.left == kNothing ? std::vector<std::string>{"a.txt", "c.txt"}
                               : std::vector<std::string>{"a.txt", "b.txt", "c.txt"};
    EXPECT_EQ(listed, testing::FolderListing(rig.out));
    EXPECT_EQ(0, rig.calls.open_descriptors());
    EXPECT_FALSE(rig.form.running());
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, FaultMatrixTest, ::testing::ValuesIn(kFailurePoints),
                         [](const ::testing::TestParamInfo<FailurePoint>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Into a folder that was empty when the run began, an output's name is not looked at before it
// is written; a file that comes to stand there meanwhile is looked at when the output is linked
// in, and replaced only where a look beforehand would have let it: never the input itself.
TEST(FaultMatrixLateLook, AFileThatComesToStandAtTheNameIsLookedAtBeforeItIsReplaced) {
    struct Case {
        const char* what;
        bool link_to_input;
    };
    for (const Case c : {Case{"a file", false}, Case{"a link to the input", true}}) {
        SCOPED_TRACE(c.what);
        Rig rig(kEmptyFolder);
        const std::string b_output = rig.out + "/b.txt";
        rig.AtEntryStart(2, [&] {
            if (c.link_to_input) {
                std::filesystem::create_symlink(rig.src + "/b.txt", b_output);
            } else {
                WriteFile(b_output, "came meanwhile");
            }
        });
        const int looks_before = rig.calls.count(Call::kFstatat);
        rig.Start();
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            EXPECT_TRUE(BytesEqual(rig.inputs[i], ReadFile(rig.src + "/" + kNames[i])));
        }
        EXPECT_TRUE(BytesEqual(rig.expected[2], ReadFile(rig.out + "/c.txt")));
        if (c.link_to_input) {
            ASSERT_EQ(1u, rig.form.last_run().failures.size());
            EXPECT_EQ("b.txt: cannot write '" + b_output + "': it is the input file itself",
                      rig.form.last_run().failures[0].Line());
            EXPECT_TRUE(std::filesystem::is_symlink(b_output));
        } else {
            EXPECT_TRUE(rig.form.last_run().failures.empty());
            EXPECT_TRUE(BytesEqual(rig.expected[1], ReadFile(b_output)));
        }
        // The first output finds out how the folder takes unnamed files; the next look only at b.
        EXPECT_LE(rig.calls.count(Call::kFstatat) - looks_before, 3);
        EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt", "c.txt"}),
                  testing::FolderListing(rig.out));
        EXPECT_EQ(0, rig.calls.open_descriptors());
    }
}

// Interrupted calls and short writes are the kernel's normal behaviour, not failures: a run that
// meets one on every call converts everything exactly.
TEST(FaultMatrixRetries, EveryCallInterruptedOnceAndShortWritesGiveACompleteRun) {
    for (const Variant variant : {kEmptyFolder, kOldOutputs}) {
        SCOPED_TRACE(variant == kEmptyFolder ? "empty output folder" : "old outputs");
        Rig rig(variant);
        rig.calls.InterruptEveryCall(true);
        rig.calls.LimitWrites(5);
        rig.Start();
        EXPECT_TRUE(rig.form.last_run().failures.empty());
        EXPECT_EQ(3, rig.form.last_run().converted);
        ASSERT_EQ(1u, rig.desktop.messages().size());
        EXPECT_EQ(std::string::npos, rig.desktop.messages()[0].find("not converted"));
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            SCOPED_TRACE(kNames[i]);
            EXPECT_TRUE(BytesEqual(rig.inputs[i], ReadFile(rig.src + "/" + kNames[i])));
            EXPECT_TRUE(BytesEqual(rig.expected[i], ReadFile(rig.out + "/" + kNames[i])));
        }
        EXPECT_EQ(0, rig.calls.open_descriptors());
    }
}

} // namespace
} // namespace tarvel::ui

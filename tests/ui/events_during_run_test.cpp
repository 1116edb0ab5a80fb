// What the user can do while a run hands over to the desktop, tried at every hand-over of a run
// of three entries, the middle one long enough to hand over several times while it is converted.

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "support/bytes_equal.h"
#include "support/fake_desktop.h"
#include "support/faulty_system_calls.h"
#include "support/mixed_text.h"
#include "support/reference_model.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

using testing::BytesEqual;
using testing::Exists;
using testing::MixedText;
using testing::ReadFile;
using testing::WriteFile;

// The position in this list is the entry index used for inputs, entry_start and the checks; b.txt,
// at index 1, is the long one.
const std::vector<std::string> kNames = {"a.txt", "b.txt", "c.txt"};

// A form with three entries listed and the output folder set, ready to start. Each rig gets the
// same names and contents, so hand-over numbers measured in one hold for another.
struct Rig {
    Rig() {
        std::filesystem::create_directory(src);
        std::filesystem::create_directory(out);
        std::filesystem::create_directory(elsewhere);
        // b.txt spans three hand-overs of unix2dos (one per 176,000 input bytes).
        inputs = {"a1\na2\r\na3\r", MixedText(530'000, 12'345), "c1\rc2\n\r\nc3"};
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            WriteFile(src + "/" + kNames[i], inputs[i]);
        }
        form.AddInputEntries(src + "/", kNames, static_cast<std::int32_t>(kNames.size()));
        form.Text1.SetText(out);
    }

    void Start() { form.Check3.UserClick(); }

    testing::TempFolder folder;
    std::string src = folder / "src";
    std::string out = folder / "out";
    // A second folder to choose during a run. It has to stay empty, since the run keeps the output
    // folder it began with.
    std::string elsewhere = folder / "elsewhere";
    std::vector<std::string> inputs;
    testing::FaultySystemCalls calls;
    testing::FakeDesktop desktop;
    files::FileAccess files{calls};
    dialogs::DialogPlatform dialog_platform{desktop};
    // Declared last, so that everything handed to the form exists before it and outlives it.
    FrmMain form{FormServices{desktop, files, dialog_platform.services()}};
};

// Where a plain run stands at each hand-over: the hand-over (1-based) that starts each entry,
// and the one after the last entry.
struct HandOverMap {
    std::vector<std::int64_t> entry_start; // by entry index
    // Stays 0 until a hand-over finds the form back at its ready caption.
    std::int64_t final_hand_over = 0;

    // Whether the entry's conversion began before hand-over k.
    [[nodiscard]] bool StartedBefore(std::size_t entry, std::int64_t k) const {
        // Strictly less, because at the hand-over that starts an entry the conversion has not
        // begun and an event can still prevent it. With starts 1, 2, 6 and the final hand-over 7,
        // b.txt has started before 3 but not before 2.
        return entry_start[entry] < k;
    }
    // Whether the entry's output was complete by hand-over k.
    [[nodiscard]] bool FinishedBy(std::size_t entry, std::int64_t k) const {
        // An entry is complete once the next one starts, or, for the last entry, at the final
        // hand-over. With starts 1, 2, 6 and the final one 7, b.txt is finished by 6 but not by 5,
        // and c.txt is finished by 7.
        const std::int64_t next =
            entry + 1 < entry_start.size() ? entry_start[entry + 1] : final_hand_over;
        return next <= k;
    }
};

// Measures an undisturbed run by watching each hand-over, which gives the reference that the test
// predicts results from.
HandOverMap PlainRun() {
    Rig rig;
    HandOverMap map;
    rig.desktop.EveryHandOver([&] {
        // The caption is tested first, so that the hand-over after the last entry is never taken
        // for the start of one.
        if (rig.form.Label1.caption() == kStatusReady) {
            map.final_hand_over = rig.desktop.hand_overs();
        } else if (static_cast<std::int64_t>(map.entry_start.size()) <
                   rig.form.progress().entry_number) {
            // entry_number counts from 1, so it exceeds the size only at an entry's first
            // hand-over. At number 2 with one start stored, b.txt is added; its later hand-overs
            // compare 2 with 2 and add nothing.
            map.entry_start.push_back(rig.desktop.hand_overs());
        }
    });
    rig.Start();
    EXPECT_TRUE(rig.form.last_run().failures.empty());
    // Confirms that the ready hand-over was the very last one, so the loop over k covers the whole
    // run.
    EXPECT_EQ(rig.desktop.hand_overs(), map.final_hand_over);
    return map;
}

enum class Event {
    kClearList,
    kBrowseForFiles,
    kSecondStart,
    kChooseOutputFolder,
    kChangeDirection,
    kRightPressOnList,
    kClose,
};

struct EventCase {
    const char* name;
    Event event;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

// Shares one measured map among all events, so the plain run is not repeated for each. map() may
// be called only between the setup and the teardown of the suite.
class EventsDuringRunTest : public ::testing::TestWithParam<EventCase> {
protected:
    static void SetUpTestSuite() { map_ = new HandOverMap(PlainRun()); }
    static void TearDownTestSuite() {
        delete map_;
        map_ = nullptr;
    }
    static const HandOverMap& map() { return *map_; }

private:
    static HandOverMap* map_;
};

HandOverMap* EventsDuringRunTest::map_ = nullptr;

TEST_P(EventsDuringRunTest, AtEveryHandOver) {
    const Event event = GetParam().event;
    const HandOverMap& plain = map();
    // Asserted, not expected, because the lines below index entry_start by entry.
    ASSERT_EQ(kNames.size(), plain.entry_start.size());
    // Three hand-overs of 176,000 bytes make 528,000, just under the 530,000 of b.txt. A gap of 3
    // leaves at least two values of k that fall inside its conversion, where clearing and closing
    // differ.
    ASSERT_GE(plain.entry_start[2] - plain.entry_start[1], 3) << "b.txt hands over too rarely";

    // The upper bound is included, so the event is also tried when all entries are done but the
    // run has not yet returned.
    for (std::int64_t k = 1; k <= plain.final_hand_over; ++k) {
        SCOPED_TRACE("hand-over " + std::to_string(k) + " of " +
                     std::to_string(plain.final_hand_over));
        Rig rig;
        rig.desktop.AtHandOver(k, [&] {
            switch (event) {
            case Event::kClearList:
                rig.form.List1.Clear();
                break;
            case Event::kBrowseForFiles:
                rig.form.Check1.UserClick();
                EXPECT_FALSE(rig.form.Check1.checked()); // springs back at once
                break;
            case Event::kSecondStart:
                rig.form.Check3.UserClick();
                EXPECT_TRUE(rig.form.Check3.checked()); // stays pressed
                break;
            case Event::kChooseOutputFolder:
                // The answer to the folder dialog is laid ready before the click that asks for it.
                rig.desktop.ScriptFolder(rig.elsewhere);
                rig.form.Check2.UserClick();
                EXPECT_EQ(rig.elsewhere, rig.form.Text1.text());
                EXPECT_FALSE(rig.form.Check2.checked());
                break;
            case Event::kChangeDirection:
                rig.form.Option2.SetValue(true);
                break;
            case Event::kRightPressOnList:
                rig.form.List1_MouseDown(2, 0, 0, 0);
                break;
            case Event::kClose:
                rig.desktop.RequestQuit();
                break;
            }
        });
        // The whole run, with the event inside it, happens in this call.
        rig.Start();

        EXPECT_TRUE(rig.desktop.script_used_up());
        EXPECT_FALSE(rig.form.running());
        EXPECT_FALSE(rig.form.Check3.checked());
        EXPECT_TRUE(rig.form.last_run().failures.empty());
        EXPECT_EQ(0, rig.calls.open_descriptors());
        // No file dialog and no menu may have opened, which shows that the browse click and the
        // right press were ignored during the run.
        EXPECT_TRUE(rig.desktop.file_requests().empty());
        EXPECT_TRUE(rig.desktop.menu_requests().empty());
        EXPECT_TRUE(std::filesystem::is_empty(rig.elsewhere));
        const bool stopped = event == Event::kClose;
        EXPECT_EQ(stopped, rig.form.last_run().stopped);
        // A finished run shows one message and a closed one shows none, even if the quit came at
        // the final hand-over.
        EXPECT_EQ(stopped ? 0u : 1u, rig.desktop.messages().size());
        if (event == Event::kSecondStart) {
            EXPECT_EQ(plain.final_hand_over, rig.desktop.hand_overs()); // no second run
        }
        if (event == Event::kClearList) {
            EXPECT_EQ(0, rig.form.List1.count());
        } else {
            EXPECT_EQ(3, rig.form.List1.count());
        }

        int converted = 0;
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            SCOPED_TRACE(kNames[i]);
            EXPECT_TRUE(BytesEqual(rig.inputs[i], ReadFile(rig.src + "/" + kNames[i])));
            bool written = true;
            if (event == Event::kClearList) {
                // With starts 1, 2, 6 and k = 4, clearing the list leaves a.txt and b.txt written
                // and c.txt not. Closing at the same point leaves only a.txt, as b.txt is still
                // unfinished.
                written = plain.StartedBefore(i, k); // the entry in progress is finished
            } else if (event == Event::kClose) {
                written = plain.FinishedBy(i, k); // the entry in progress is removed
            }
            const std::string output = rig.out + "/" + kNames[i];
            if (!written) {
                // The file must be absent altogether, so a partial output fails here too.
                EXPECT_FALSE(Exists(output));
                continue;
            }
            ++converted;
            // A new direction applies from the entry that comes up at or after the change.
            const bool dos2unix = event == Event::kChangeDirection && !plain.StartedBefore(i, k);
            // An entry keeps one direction from start to end. If the change comes midway through
            // b.txt, b.txt is still written with CR LF and only c.txt is converted the other way.
            const std::string expected = dos2unix ? testing::ModelCrLfToLf(rig.inputs[i])
                                                  : testing::ModelLfToCrLf(rig.inputs[i]);
            EXPECT_TRUE(BytesEqual(expected, ReadFile(output)));
        }
        if (!stopped) {
            // The form's own count must match the number of outputs found, also when clearing the
            // list cut the run short.
            EXPECT_EQ(converted, rig.form.last_run().converted);
        }
    }
}

// GoogleTest builds the test names from these, so each must be unique and hold only letters,
// digits or underscores.
const EventCase kEvents[] = {
    {"ClearList", Event::kClearList},
    {"BrowseForFiles", Event::kBrowseForFiles},
    {"SecondStart", Event::kSecondStart},
    {"ChooseOutputFolder", Event::kChooseOutputFolder},
    {"ChangeDirection", Event::kChangeDirection},
    {"RightPressOnList", Event::kRightPressOnList},
    {"Close", Event::kClose},
};

INSTANTIATE_TEST_SUITE_P(Events, EventsDuringRunTest, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<EventCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
} // namespace tarvel::ui

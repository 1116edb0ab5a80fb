// Each kind of outcome of an entry lands in the same field of the report whether the entries are
// converted one after the other or side by side, in list order: the two runs report alike.

#include "dialogs/dialog_platform.h"
#include "files/file_access.h"
#include "support/fake_desktop.h"
#include "support/faulty_system_calls.h"
#include "support/temp_folder.h"
#include "ui/frm_main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::ui {
namespace {

// Each entry's outcome comes from its name, whichever thread converts it. An entry that stops
// asks for the quit, as a conversion stopped by a signal would have seen one.
files::Result<convert::Outcome> ConvertByName(const std::string& input_path,
                                              convert::ConvertServices& services,
                                              std::atomic<bool>& quit) {
    // Only the last path component counts, so the temporary folder, which differs from rig to rig,
    // cannot change an outcome.
    const std::string name = std::filesystem::path(input_path).filename().string();
    if (name.starts_with("fails")) {
        // The full input path goes into the error. Fields later shortens it to SRC, and ENOENT
        // shows up there as the "(2)" of the expected text.
        return files::Error{"open", input_path, "No such file or directory", ENOENT};
    }
    if (name.starts_with("unchanged")) {
        return convert::Outcome{.unchanged = true};
    }
    if (name.starts_with("binary")) {
        return convert::Outcome{.looks_binary = true};
    }
    if (name.starts_with("copied")) {
        // Both flags are set, yet the entry is expected under skipped, not under looks_binary, and
        // it does not count as converted.
        return convert::Outcome{.looks_binary = true, .copied_unchanged = true};
    }
    if (name.starts_with("stops")) {
        // The flag goes up before the outcome is returned, so quit_requested_anywhere already
        // answers true when the form gets kStopped. The answer of QuitRequested is dropped; the
        // call itself is what matters.
        quit = true;
        (void)services.desktop.QuitRequested();
        return convert::Outcome{.completion = convert::Completion::kStopped};
    }
    return convert::Outcome{};
}

// One complete setup for a single run. It cannot be copied or moved because of the atomic member,
// which keeps the this pointers captured by the callbacks valid.
struct Rig {
    explicit Rig(int jobs) {
        std::filesystem::create_directory(src);
        std::filesystem::create_directory(out);
        FormServices services{desktop, files, dialog_platform.services()};
        services.jobs = jobs;
        services.quit_requested_anywhere = [this] { return quit.load(); };
        services.convert_entry = [this](const std::string& input_path, const std::string&,
                                        convert::ConvertServices& convert_services) {
            return ConvertByName(input_path, convert_services, quit);
        };
        // The form is built last and through a pointer because jobs and both callbacks must be
        // filled in before the services are moved into it.
        form = std::make_unique<FrmMain>(std::move(services));
    }

    // Runs names (and texts that are no entry) into the output folder.
    RunReport Run(const std::vector<std::string>& names, const std::vector<std::string>& texts) {
        for (const std::string& name : names) {
            // The content is the same for every file, as ConvertByName looks only at the name.
            testing::WriteFile(src + "/" + name, "x\n");
        }
        form->AddInputEntries(src + "/", names, static_cast<std::int32_t>(names.size()));
        for (const std::string& text : texts) {
            // A text added straight to the list has no entry behind it. The run reports it as a
            // failure with the text as both name and path, and with errno 0 since no system call
            // failed.
            form->List1.AddItem(text);
        }
        form->Text1.SetText(out);
        // The click returns only when the run is over, so the report can be read straight after
        // it.
        form->Check3.UserClick();
        return form->last_run();
    }

    // The order of the members matters: src and out are built from folder, files from calls and
    // dialog_platform from desktop. The form comes last and so is destroyed first, before the
    // objects it was given.
    testing::TempFolder folder;
    std::string src = folder / "src";
    std::string out = folder / "out";
    std::atomic<bool> quit{false};
    testing::FaultySystemCalls calls;
    testing::FakeDesktop desktop;
    files::FileAccess files{calls};
    dialogs::DialogPlatform dialog_platform{desktop};
    std::unique_ptr<FrmMain> form;
};

// Every field of a report, a line each, with the run's own folder left out.
std::string Fields(const RunReport& report, const std::string& src) {
    // With src "/t/src", "/t/src/fails-1.txt" becomes "SRC/fails-1.txt". A text without that
    // prefix, such as "no entry", passes through as it is.
    const auto path = [&](const std::string& text) {
        return text.starts_with(src) ? "SRC" + text.substr(src.size()) : text;
    };
    std::string text = "converted " + std::to_string(report.converted) + ", unchanged " +
                       std::to_string(report.unchanged) + "\n";
    // The lists are written in the order the report holds them, without sorting, so a result that
    // arrives out of list order makes the comparison fail.
    for (const EntryFailure& failure : report.failures) {
        text += "failed " + failure.name + " " + path(failure.input_path) + ": " +
                failure.error.operation + " " + path(failure.error.path) + ": " +
                failure.error.reason + " (" + std::to_string(failure.error.errno_value) + ")\n";
    }
    for (const BinaryEntry& entry : report.looks_binary) {
        text += "binary " + entry.name + " " + path(entry.input_path) + "\n";
    }
    for (const SkippedEntry& entry : report.skipped) {
        // The brackets are printed even when same_file_as is empty, hence the "[]" at the end of
        // the expected lines.
        text += "skipped " + entry.name + " " + path(entry.input_path) + ": " + entry.reason +
                (entry.while_walking ? " (while walking)" : "") + " [" + entry.same_file_as + "]\n";
    }
    if (report.stopped) {
        text += "stopped at '" + report.stopped_name + "'\n";
    }
    return text;
}

// There is a single expected text per case. Both job counts are held against it, which is how the
// two runs are shown to be alike.
struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> texts; // list items that are no entry
    const char* fields;
};

TEST(EntryOutcomeTest, EachOutcomeLandsInTheSameFieldOneAfterTheOtherAndSideBySide) {
    // In the first case, "converted 5" is the three converted files plus the two binary ones. The
    // two unchanged files have their own count, and copied and failed entries appear only in their
    // lists.
    const Case cases[] = {
        {"every kind of outcome, each a few times",
         {"binary-1.dat", "binary-2.dat", "converted-1.txt", "converted-2.txt", "converted-3.txt",
          "copied-1.bin", "copied-2.bin", "fails-1.txt", "fails-2.txt", "unchanged-1.txt",
          "unchanged-2.txt"},
         {"no entry"},
         "converted 5, unchanged 2\n"
         "failed fails-1.txt SRC/fails-1.txt: open SRC/fails-1.txt: No such file or directory "
         "(2)\n"
         "failed fails-2.txt SRC/fails-2.txt: open SRC/fails-2.txt: No such file or directory "
         "(2)\n"
         "failed no entry no entry: convert no entry: not an input entry (0)\n"
         "binary binary-1.dat SRC/binary-1.dat\n"
         "binary binary-2.dat SRC/binary-2.dat\n"
         "skipped copied-1.bin SRC/copied-1.bin: looks binary; copied unchanged (--force "
         "converts it) (while walking) []\n"
         "skipped copied-2.bin SRC/copied-2.bin: looks binary; copied unchanged (--force "
         "converts it) (while walking) []\n"},
        {"a conversion stopped midway, after one that was done",
         {"converted-1.txt", "stops.txt"},
         {},
         "converted 1, unchanged 0\n"
         "stopped at 'stops.txt'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int jobs : {1, 4}) {
            SCOPED_TRACE("-j " + std::to_string(jobs));
            // A new rig for each job count means that no output file, quit flag or report carries
            // over from the run before.
            Rig rig(jobs);
            EXPECT_EQ(c.fields, Fields(rig.Run(c.names, c.texts), rig.src));
        }
    }
}

} // namespace
} // namespace tarvel::ui

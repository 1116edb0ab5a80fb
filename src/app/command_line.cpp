/*
 * Turns the program's argument words into one Command value that says what to run and how, or that
 * carries a usage error's message. ParseCommandLine settles an empty list, toolkit options, help
 * and version from the first word alone, and otherwise takes the command's kind from a table of
 * words. ParseWords then walks the remaining words with one index, which the option parsers share
 * and may advance; each option is looked up in kOptions for that kind, and its setter writes into
 * a ParseState. The kind must therefore be set before the walk begins. Combinations are judged
 * only once the walk is over, so the order of the options does not change whether they fit
 * together. Errors travel back as values, a message from a setter and a whole Command from the
 * checks.
 */
#include "app/command_line.h"

#include "platform/version.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::app {
namespace {

// The toolkit's own options (QGuiApplication's and QApplication's, X11's included), which the
// window program's toolkit takes from its command line.
constexpr std::array<std::string_view, 33> kWindowOptions = {"platform",
                                                             "platformpluginpath",
                                                             "platformtheme",
                                                             "plugin",
                                                             "qmljsdebugger",
                                                             "qwindowgeometry",
                                                             "qwindowicon",
                                                             "qwindowtitle",
                                                             "reverse",
                                                             "session",
                                                             "style",
                                                             "stylesheet",
                                                             "widgetcount",
                                                             "display",
                                                             "geometry",
                                                             "fn",
                                                             "font",
                                                             "bg",
                                                             "background",
                                                             "fg",
                                                             "foreground",
                                                             "btn",
                                                             "button",
                                                             "name",
                                                             "title",
                                                             "visual",
                                                             "ncols",
                                                             "cmap",
                                                             "im",
                                                             "inputstyle",
                                                             "nograb",
                                                             "dograb",
                                                             "sync"};

// The other members keep their defaults, so help asked for after some options carries none of them
// along.
Command Only(CommandKind kind) {
    Command command;
    command.kind = kind;
    return command;
}

// Starts from a fresh Command rather than the one being filled, so nothing half parsed reaches the
// caller: with this kind only error has a meaning.
Command UsageError(std::string message) {
    Command command;
    command.kind = CommandKind::kUsageError;
    command.error = std::move(message);
    return command;
}

// The words that name a command.
constexpr std::array<std::pair<std::string_view, CommandKind>, 5> kCommandWords = {{
    {"unix2dos", CommandKind::kUnix2Dos},
    {"dos2unix", CommandKind::kDos2Unix},
    {"fix", CommandKind::kFix},
    {"check", CommandKind::kCheck},
    {"info", CommandKind::kInfo},
}};

// What the options have set so far, and what the checks after them ask.
struct ParseState {
    // Holds the kind before the first word is read, then the files and settings as the walk meets
    // them.
    Command command;
    // Kept apart from output_folder because an empty folder name must still count as -o: with it
    // ChooseRun reports the lacking folder instead of taking the run for a filter.
    bool have_output = false; // -o or --output, even with an empty folder
    // The --eol row accepts all four converting commands, so this lets CheckCommandOptions refuse
    // it for unix2dos and dos2unix with a message that says where it belongs.
    bool eol_given = false;
    bool help = false; // --help or -h: the words after it are not read
};

// A usage error's message, or nothing.
using Error = std::optional<std::string>;

// Sets what an option says: option is the option as given ("-j" or "--jobs"), for messages;
// value is empty for an option that takes none.
using Setter = Error (*)(ParseState& state, std::string_view option, const std::string& value);

// The commands an option is for, a bit for each.
using CommandSet = unsigned;

// The enum's value is the bit's position: kUnix2Dos is 3, so its bit is 1 << 3, or 8. The kinds
// run from 0 to 8, which fits in an unsigned; a reordered enum moves the bits but keeps each set
// right, since the sets are built from here too.
constexpr CommandSet Bit(CommandKind kind) {
    return 1U << static_cast<unsigned>(kind);
}

// Bits 3 to 6, or 8 + 16 + 32 + 64 = 120. A new command that converts must be added here, or the
// options of these rows are unknown to it.
constexpr CommandSet kConverting = Bit(CommandKind::kUnix2Dos) | Bit(CommandKind::kDos2Unix) |
                                   Bit(CommandKind::kFix) | Bit(CommandKind::kCheck);
// Bit 7, or 128, which shares nothing with kConverting. That is what lets the table hold two
// --null rows with different setters.
constexpr CommandSet kInfoOnly = Bit(CommandKind::kInfo);
constexpr CommandSet kEvery = kConverting | kInfoOnly;

// One row of kOptions. Two rows may have the same name or letter only if their command sets do not
// overlap, since a lookup takes the first row that fits.
struct Option {
    std::string_view long_name; // with its "--"
    char letter;                // kNoLetter: no short form
    // What its value is, as the usage error of a missing one names it ("a folder"); empty: the
    // option takes no value.
    std::string_view value;
    // For a command outside this set the option does not exist: "info --jobs 2" is answered with
    // an unknown option, not with a message about jobs.
    CommandSet commands;
    // Gets an empty value from a flag, but also from "--output=", so a setter that needs some text
    // has to check for it or leave that to the later checks.
    Setter set;
};

// A word that comes from a C string cannot contain this character, so no letter read from one
// matches a row without a short form.
constexpr char kNoLetter = '\0';

// Written out so that the table can hold it; the assertion keeps it to the encodings' own list.
constexpr std::string_view kEncodingNeeded =
    "an encoding: utf-16le, utf-16be, utf-32le or utf-32be";
// Only the end is compared, so the words before the list are free to change. A name added to the
// convert list alone stops the build here, before the message can fall behind.
static_assert(kEncodingNeeded.ends_with(convert::kGivenEncodingNames));

// A flag, which sets a member of the command.
template <bool Command::*kMember, bool kValue = true>
Error Set(ParseState& state, std::string_view /*option*/, const std::string& /*value*/) {
    // The member and the value are template arguments, so each use is a function of its own with
    // the Setter signature and fits in the table. --no-sync uses kValue = false to clear sync,
    // which starts out true; giving a flag twice changes nothing.
    state.command.*kMember = kValue;
    return std::nullopt;
}

// An option that may be given again, each value kept.
template <std::vector<std::string> Command::*kMember>
Error Append(ParseState& state, std::string_view /*option*/, const std::string& value) {
    (state.command.*kMember).push_back(value);
    // No value is refused here, not even an empty or a repeated one. The later checks look at the
    // number of entries, and for files_from at how many of them are "-".
    return std::nullopt;
}

// Only marks the request. The loop over a bundle and the loop over the words both look at the flag
// after a setter has run and stop there.
Error SetHelp(ParseState& state, std::string_view /*option*/, const std::string& /*value*/) {
    state.help = true;
    return std::nullopt;
}

// A second -o replaces the folder of the first, unlike --files-from, --include and --exclude,
// which collect their values.
Error SetOutput(ParseState& state, std::string_view /*option*/, const std::string& value) {
    state.command.output_folder = value;
    state.have_output = true;
    return std::nullopt;
}

// The number of -j N: a whole number from 1 on (a large one means as many as the run takes).
std::optional<int> ParseJobs(const std::string& text) {
    // This is 1048576: -j 1048576 is taken and -j 1048577 is refused with the same message as -j
    // 0.
    constexpr int kLargest = 1 << 20;
    int jobs = 0;
    const char* const end = text.data() + text.size();
    // from_chars reads decimal digits with an optional minus sign, and takes neither leading
    // spaces nor a plus sign. Empty text and a number too big for an int come back as an error
    // code, not as an exception.
    const auto [stop, failed] = std::from_chars(text.data(), end, jobs);
    // The stop test refuses what follows a number: "4x" reads as 4 but stops at the x. "0" and
    // "-2" are read in full and fail the lower limit instead.
    if (failed != std::errc{} || stop != end || jobs < 1 || jobs > kLargest) {
        return std::nullopt;
    }
    return jobs;
}

Error SetJobs(ParseState& state, std::string_view option, const std::string& value) {
    const std::optional<int> jobs = ParseJobs(value);
    // The option is passed along so that the message repeats the spelling used, "-j" or "--jobs".
    if (!jobs) {
        return "option " + std::string(option) + " needs a number of files from 1 on, not '" +
               value + "'";
    }
    // At least 1 here, so the member's 0, which asks for the default, can only mean that no -j was
    // given.
    state.command.jobs = *jobs;
    return std::nullopt;
}

Error SetEncoding(ParseState& state, std::string_view /*option*/, const std::string& value) {
    // Stored before it is tested. A name that is not known leaves the member empty, but the error
    // then makes ParseWords answer with a new Command, so that state goes no further.
    state.command.given_encoding = convert::GivenEncodingNamed(value);
    if (!state.command.given_encoding) {
        return "unknown encoding '" + value + "': give " +
               std::string(convert::kGivenEncodingNames);
    }
    return std::nullopt;
}

// The comparison is exact, so "LF" is refused. When --eol is given again the last value counts.
Error SetEol(ParseState& state, std::string_view option, const std::string& value) {
    if (value == "lf") {
        state.command.eol = WantedEol::kLf;
    } else if (value == "crlf") {
        state.command.eol = WantedEol::kCrLf;
    } else {
        return "option " + std::string(option) + " needs lf or crlf, not '" + value + "'";
    }
    // Reached only with a value that was accepted; kPolicy remains for a command line without
    // --eol.
    state.eol_given = true;
    return std::nullopt;
}

// info's lines end in NUL bytes, so that any name can be read back: the porcelain form.
Error SetInfoNull(ParseState& state, std::string_view /*option*/, const std::string& /*value*/) {
    // Because porcelain is set along with it, -0 alone is enough for info, before or after
    // --porcelain or without it.
    state.command.null_separated = true;
    state.command.porcelain = true;
    return std::nullopt;
}

// Every option, a row each. Which command takes an option it is not for (-o for check, --eol
// for unix2dos) is said after the words are read, with a message of its own.
constexpr std::array kOptions = {
    Option{"--output", 'o', "a folder", kConverting, SetOutput},
    Option{"--jobs", 'j', "a number of files", kConverting, SetJobs},
    Option{"--quiet", 'q', {}, kConverting, Set<&Command::quiet>},
    Option{"--in-place", 'i', {}, kConverting, Set<&Command::in_place>},
    Option{"--keep-date", 'k', {}, kConverting, Set<&Command::keep_date>},
    Option{"--force", kNoLetter, {}, kConverting, Set<&Command::force>},
    Option{"--no-sync", kNoLetter, {}, kConverting, Set<&Command::sync, false>},
    Option{"--add-eol", kNoLetter, {}, kConverting, Set<&Command::add_eol>},
    Option{"--eol", kNoLetter, "lf or crlf", kConverting, SetEol},
    Option{"--files-from", kNoLetter, "a file that lists names, or -", kConverting,
           Append<&Command::files_from>},
    Option{"--null", '0', {}, kConverting, Set<&Command::null_separated>},
    Option{"--null", '0', {}, kInfoOnly, SetInfoNull},
    Option{"--porcelain", kNoLetter, {}, kInfoOnly, Set<&Command::porcelain>},
    Option{"--recursive", 'r', {}, kEvery, Set<&Command::recursive>},
    Option{"--verbose", 'v', {}, kEvery, Set<&Command::verbose>},
    Option{"--no-ignore", kNoLetter, {}, kEvery, Set<&Command::no_ignore>},
    Option{"--include", kNoLetter, "a pattern", kEvery, Append<&Command::include>},
    Option{"--exclude", kNoLetter, "a pattern", kEvery, Append<&Command::exclude>},
    Option{"--encoding", kNoLetter, kEncodingNeeded, kEvery, SetEncoding},
    Option{"--help", 'h', {}, kEvery, SetHelp},
};

// The row of kind's option that is_it picks, or null.
template <typename Predicate> const Option* FindOption(CommandKind kind, Predicate is_it) {
    // The kind is tested together with the name or letter. "-0" for check finds the first --null
    // row and the plain flag; "-0" for info passes that row over and reaches the one with
    // SetInfoNull.
    const auto row = std::ranges::find_if(kOptions, [&](const Option& option) {
        return (option.commands & Bit(kind)) != 0 && is_it(option);
    });
    // Points into the constant table, so the pointer stays valid for as long as the program runs.
    return row == kOptions.end() ? nullptr : &*row;
}

// An option that takes a value, given as the next word.
Error SetFromNextWord(const Option& option, std::string_view given,
                      const std::vector<std::string>& args, std::size_t& i, ParseState& state) {
    // The loop in ParseWords keeps i below the size, so this is true just when the option is the
    // last word.
    if (i + 1 == args.size()) {
        return "option " + std::string(given) + " needs " + std::string(option.value);
    }
    // The next word is taken whatever it looks like: "-o -q" names a folder "-q", and "-o --" one
    // called "--". The index is the caller's own, so moving it here keeps ParseWords from reading
    // the value again as a file or an option.
    return option.set(state, given, args[++i]);
}

// "--name", or "--name=VALUE" for an option that takes a value.
Error ParseLongOption(const std::vector<std::string>& args, std::size_t& i, ParseState& state) {
    const std::string& arg = args[i];
    // Only the first equals sign splits the word, so "--include=a=b" has the value "a=b". Without
    // one, find gives npos and substr returns the whole word as the name.
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    // The whole name must match; a shortened one such as "--out" finds no row.
    const Option* const option =
        FindOption(state.command.kind, [&](const Option& row) { return row.long_name == name; });
    // A flag with a value, such as "--quiet=1", gets the same answer as a name that is not in the
    // table, and the message shows the word in full.
    if (option == nullptr || (option->value.empty() && equals != std::string::npos)) {
        return "unknown option '" + arg + "'";
    }
    if (option->value.empty()) {
        return option->set(state, name, {});
    }
    // For "--jobs=4" the sign is at index 6, so the name is "--jobs" and the value starts at index
    // 7. An empty value, as in "--output=", still counts as given and does not fall back on the
    // next word.
    if (equals != std::string::npos) {
        return option->set(state, name, arg.substr(equals + 1));
    }
    return SetFromNextWord(*option, name, args, i, state);
}

// info takes its short options one a word: "-rv" is no option of it.
bool BundlesShortOptions(CommandKind kind) {
    return kind != CommandKind::kInfo;
}

// One word of bundled short options ("-q", "-qi", "-qo DIR", "-oDIR"): an option that takes a
// value takes the rest of the word, or else the next word.
Error ParseShortOptions(const std::vector<std::string>& args, std::size_t& i, ParseState& state) {
    const std::string& arg = args[i];
    // Exactly a dash and one letter pass, so for info "-rv" is refused as a whole rather than by
    // its first letter. None of info's short options takes a value, so there is no joined form to
    // allow for.
    if (!BundlesShortOptions(state.command.kind) && arg.size() != 2) {
        return "unknown option '" + arg + "'";
    }
    // Starts after the dash. ParseWords has already taken a lone "-" as a file, so there is at
    // least one letter.
    for (std::size_t k = 1; k < arg.size(); ++k) {
        const char letter = arg[k];
        // Rebuilt for each letter so that messages name "-j" and not the bundle it stood in.
        // Setters get a view of this string, so it has to live until they return.
        const std::string given = {'-', letter};
        const Option* const option =
            FindOption(state.command.kind, [&](const Option& row) { return row.letter == letter; });
        if (option == nullptr) {
            return "unknown option '" + given + "'";
        }
        // Ends the bundle, since the rest of the word belongs to the value. In "-qj4", q is set at
        // k = 1; at k = 2 the rest from index 3 is "4". In "-qj 4" nothing is left, so the next
        // word is used. The rest is taken as it stands: "-j=4" passes on "=4", which ParseJobs
        // refuses.
        if (!option->value.empty()) {
            return k + 1 < arg.size() ? option->set(state, given, arg.substr(k + 1))
                                      : SetFromNextWord(*option, given, args, i, state);
        }
        // Help stops the bundle with no error, so "-hx" shows help although x is unknown, while
        // "-xh" fails at the x.
        if (Error error = option->set(state, given, {}); error || state.help) {
            return error;
        }
    }
    return std::nullopt;
}

// The words after the command word: its files, and options as kOptions has them ("--" ends
// them). Answers a usage error or help, or nothing.
std::optional<Command> ParseWords(const std::vector<std::string>& args, ParseState& state) {
    bool options_ended = false;
    // Starts at 1 because the command word is at 0. An option whose value is the next word moves i
    // one further, inside the parsers called below.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // What counts as a file: everything after "--", an empty word, a word without a dash, and
        // "-" alone. Files and options may be mixed, and the files keep their order.
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            state.command.files.push_back(arg);
            continue;
        }
        // Only the first one is dropped. A second "--" meets options_ended above and is kept as a
        // file name.
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const Error error = arg.starts_with("--") ? ParseLongOption(args, i, state)
                                                  : ParseShortOptions(args, i, state);
        if (error) {
            return UsageError(*error);
        }
        // Tested after each option word, so a bad option before --help is still an error, while
        // "unix2dos -i -o out --help" shows help: the clash of -i and -o is looked for only after
        // the walk.
        if (state.help) {
            return Only(CommandKind::kHelp);
        }
    }
    return std::nullopt;
}

// Globs without -r walk nothing: a usage error rather than a silent no-op.
std::optional<Command> CheckGlobs(const Command& command) {
    // Goes by the number of patterns, so an empty one counts as given too.
    if (!command.recursive && (!command.include.empty() || !command.exclude.empty())) {
        return UsageError("--include and --exclude need -r");
    }
    return std::nullopt;
}

// What only some commands take: fix and check follow a line break (--eol), check writes
// nothing. Answers an error, or nothing.
std::optional<Command> CheckCommandOptions(const Command& command, bool have_output,
                                           bool eol_given) {
    const bool follows_line_break =
        command.kind == CommandKind::kFix || command.kind == CommandKind::kCheck;
    // Without this the conversions would accept --eol and ignore it, since their line break
    // follows from the command itself.
    if (!follows_line_break && eol_given) {
        return UsageError("--eol is for fix and check");
    }
    // Uses have_output rather than the folder's name, so an -o with an empty folder is refused as
    // well. sync is true by default, so false means that --no-sync was given.
    if (command.kind == CommandKind::kCheck &&
        (have_output || command.in_place || command.force || command.keep_date || !command.sync)) {
        return UsageError("check writes nothing: -o, -i, -k, --force and --no-sync are not for it");
    }
    return std::nullopt;
}

// info's options taken together.
Command CheckInfo(Command command) {
    if (std::optional<Command> error = CheckGlobs(command)) {
        return *error;
    }
    // info has no --files-from row, so the words are its only source of names, and -r does not
    // stand in for a missing one.
    if (command.files.empty()) {
        return UsageError("no input files");
    }
    return command;
}

// What runs: check's reading, a filter, or files converted into a folder or in place. Answers a
// usage error where that lacks something.
Command ChooseRun(Command command, bool have_output) {
    // Says that a list was named, not that it holds any names: lists are not opened during
    // parsing.
    const bool has_lists = !command.files_from.empty();
    // Handled first because check has no output and would otherwise fail the test for a folder or
    // -i below.
    if (command.kind == CommandKind::kCheck) {
        if (command.files.empty() && !has_lists) {
            return UsageError("no input files");
        }
        return command;
    }
    // A filter: no file, or "-", which names standard input only here. fix has none: without a
    // file there is no policy to follow.
    if (command.kind != CommandKind::kFix && !command.in_place && !have_output && !has_lists &&
        !command.recursive &&
        (command.files.empty() || command.files == std::vector<std::string>{"-"})) {
        // "unix2dos" and "unix2dos -" get here. "unix2dos - a.txt" does not, as "-" must be the
        // only file; it goes on to the test for an output folder.
        command.filter = true;
        // Tested inside this branch because --add-eol is fine for files. The error is a new
        // Command, so the filter flag just set is not passed on.
        if (command.add_eol) {
            return UsageError("--add-eol needs -o DIR or -i: the filter does not add line breaks");
        }
        return command;
    }
    // Catches a run with neither -i nor -o, and an -o whose folder is empty. A bare "fix" ends
    // here too, since it is kept out of the filter above.
    if (!command.in_place && (!have_output || command.output_folder.empty())) {
        return UsageError(command.recursive
                              ? "-r needs an output folder or -i: give -o DIR, or -i to convert "
                                "in place"
                              : "no output folder: give -o DIR, or -i to convert in place");
    }
    // Comes after the test for a place to write, so "unix2dos -o out" hears about missing files,
    // and "unix2dos a.txt" about the missing folder.
    if (command.files.empty() && !has_lists) {
        return UsageError("no input files");
    }
    return command;
}

// The conversions' and check's options taken together: what excludes what.
Command CheckConversion(ParseState state) {
    // Refers into the parameter, so it must not be read once state.command has been moved from at
    // the end.
    const Command& command = state.command;
    if (std::optional<Command> error = CheckGlobs(command)) {
        return *error;
    }
    // The first check that fails gives the message, so the order matters: "check -i -o out" is
    // told that check writes nothing, not that -i and -o exclude each other.
    if (std::optional<Command> error =
            CheckCommandOptions(command, state.have_output, state.eol_given)) {
        return *error;
    }
    if (command.in_place && state.have_output) {
        return UsageError("-i and -o exclude each other: convert in place or into a folder");
    }
    // check's list of names is NUL-separated under -0 too.
    if (command.null_separated && command.files_from.empty() &&
        command.kind != CommandKind::kCheck) {
        return UsageError("-0 (--null) says how --files-from FILE separates its names; give it "
                          "with --files-from");
    }
    // Counts the lists only. A "-" among the files does not compete for standard input here,
    // because ChooseRun makes no filter of a run that has lists.
    if (std::ranges::count(command.files_from, "-") > 1) {
        return UsageError("--files-from - can read standard input only once");
    }
    // have_output is a member of its own, so moving the command leaves it intact whichever
    // argument is evaluated first.
    return ChooseRun(std::move(state.command), state.have_output);
}

} // namespace

// Looks at the name alone; whether a value follows, or makes sense, is left to the toolkit.
bool IsWindowOption(std::string_view arg) {
    // Qt takes "-style", "--style" and "-style=fusion" alike.
    if (!arg.starts_with('-')) {
        return false;
    }
    // At most two dashes go: "---style" becomes "-style", which is not in the list. A lone "-"
    // leaves an empty name, which is not in it either.
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    // "style=fusion" becomes "style"; without an equals sign the whole rest is kept.
    arg = arg.substr(0, arg.find('='));
    return std::ranges::find(kWindowOptions, arg) != kWindowOptions.end();
}

// The text ends in a line break of its own, so it can be written out as it is. The messages built
// in this file therefore carry neither the program's name nor a final line break.
std::string UsageErrorText(const std::string& message) {
    return "tarvel: " + message + "\nTry 'tarvel --help' for more information.\n";
}

std::string VersionText() {
    // The literals after kVersion are joined into one when compiled, so each line has to bring its
    // own line break.
    return "tarvel " + std::string(platform::kVersion) +
           "\n"
           "Copyright (C) 2026 the Tarvel developers.\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Written by hand and not built from kOptions: a new option, a changed combination rule or another
// default has to be brought in here as well. That includes "at most 4", which repeats
// kDefaultJobsAtMost, and the encoding names, which no assertion ties to the convert list.
std::string UsageText() {
    return "Usage: tarvel                                      open the window\n"
           "       tarvel unix2dos [-q] [-k] [--add-eol] [-j N] -o DIR FILE...\n"
           "                                                   LF to CRLF, each FILE's copy\n"
           "                                                   into DIR\n"
           "       tarvel dos2unix [-q] [-k] [--add-eol] [-j N] -o DIR FILE...\n"
           "                                                   CRLF to LF, likewise\n"
           "       tarvel unix2dos [-q] [-k] [--force] [--no-sync] -i FILE...\n"
           "                                                   LF to CRLF, in place\n"
           "       tarvel dos2unix [-q] [-k] [--force] [--no-sync] -i FILE...\n"
           "                                                   CRLF to LF, likewise\n"
           "       tarvel unix2dos|dos2unix [OPTIONS] [-0] --files-from LIST (-o DIR | -i)\n"
           "                                                   the files named in LIST\n"
           "       tarvel unix2dos|dos2unix [-]                standard input to standard\n"
           "                                                   output\n"
           "       tarvel unix2dos|dos2unix -r [-v] [--no-ignore] [--include GLOB]\n"
           "                                 [--exclude GLOB] -o DIR|-i FILE...\n"
           "                                                   folder trees, likewise\n"
           "       tarvel fix [--eol lf|crlf] [--add-eol] [OPTIONS] -o DIR|-i FILE...\n"
           "                                                   each FILE to its wanted line\n"
           "                                                   break\n"
           "       tarvel check [--eol lf|crlf] [--add-eol] [-0] [OPTIONS] FILE...\n"
           "                                                   would fix change any FILE?\n"
           "       tarvel info [-r [-v] [--no-ignore]] FILE... count each FILE's line breaks\n"
           "       tarvel unix2dos|dos2unix|info --encoding NAME ...\n"
           "                                                   unmarked text as UTF-16/32\n"
           "       tarvel info --porcelain [-0] FILE...        the same for scripts\n"
           "       tarvel --help | -h                          this text\n"
           "       tarvel --version                            the version\n"
           "\n"
           "Each FILE is copied byte for byte into DIR under its own name, with its line\n"
           "breaks rewritten and its permission bits less the umask; FILE itself is not\n"
           "written. A FILE that looks binary (contains a NUL byte) is converted all the same\n"
           "and named on standard error. -o DIR may also be given as --output DIR.\n"
           "-j N (--jobs N) converts up to N files side by side (more than the processors\n"
           "get the default); the default is one per processor, at most 4, and -j 1 converts\n"
           "one after the other. The outcome is the same either way: the same files\n"
           "converted and refused, the same lines in the order of the files, the same exit\n"
           "status.\n"
           "-i (--in-place) replaces each FILE by its converted copy instead, which gets\n"
           "FILE's name only when complete and on the disk, and keeps its mode, owner,\n"
           "group, access control list and extended attributes; a FILE with nothing to\n"
           "change is left untouched, and so is one that looks binary (--force converts it)\n"
           "or that another program writes meanwhile. A symbolic link is followed, a FILE\n"
           "reached by two names is converted once, and a FILE with more than one hard link\n"
           "is refused. --no-sync replaces without waiting for the disk. In place the files\n"
           "are converted one after the other, whatever -j says.\n"
           "-k (--keep-date) gives each copy (and each file converted in place) its input's\n"
           "modification and access times, as they were before it was read.\n"
           "--encoding NAME (utf-16le, utf-16be, utf-32le or utf-32be) takes a FILE without\n"
           "a byte-order mark, and standard input without one, as text of that encoding,\n"
           "converted in its 2- or 4-byte units as a marked file is; a FILE that begins\n"
           "with a mark keeps the mark's encoding. info names the encoding of such a FILE\n"
           "\"utf-16le (given)\".\n"
           "--add-eol gives a FILE whose last line has no line break one, as the command\n"
           "writes them (LF for dos2unix, CR LF for unix2dos; in UTF-16 and UTF-32 text in\n"
           "its own units); not an empty FILE, nor one that looks binary.\n"
           "--files-from LIST converts the files named in LIST as well, one name a line (the\n"
           "last line needs no line break); - reads the names from standard input. With -0\n"
           "(--null) the names end in NUL bytes instead, as find writes them with print0,\n"
           "so a name may hold a line break. A list may be of any length; an empty name in\n"
           "it is skipped and said, and a list that cannot be read converts nothing\n"
           "(status 2).\n"
           "-r (--recursive) takes a FILE that is a folder for the regular files under it,\n"
           "in byte order of their names: with -o each copy keeps its path under DIR as\n"
           "cp -r would (-o out src gives out/src/sub/f.txt; src/. gives out/sub/f.txt), its\n"
           "folders made there and never entered through a link; with -i in place. Passed\n"
           "over and counted as skipped: symbolic links met on the way (a FILE that is a\n"
           "link is followed), FIFOs, sockets, devices, the folders .git, .hg, .svn, .bzr,\n"
           "_darcs and CVS, and DIR itself where it lies in the tree; -v (--verbose) names\n"
           "each on standard error. Where a folder lies in a git work tree, what git ignores\n"
           "(asked of git: git ls-files --cached --others --exclude-standard) is skipped\n"
           "too, unless --no-ignore; without git, ignore files are not read, and tarvel says\n"
           "so once. --include GLOB and --exclude GLOB (each may be given again) choose by\n"
           "the path below the walked folder, as a .gitignore line reads: *.txt at any\n"
           "depth, /top.txt only at the top, docs/** what lies in docs, build/ folders only;\n"
           "a file is taken when no --include is given or one matches, unless an --exclude\n"
           "matches. With -o a file met on the way that looks binary is copied byte for\n"
           "byte, so that the tree stays whole, and counted as skipped (--force converts\n"
           "it).\n"
           "Without -r a folder fails (Is a directory).\n"
           "-q (--quiet) prints no progress line and no completion message; failures and\n"
           "binary-looking files are still named on standard error. Short options bundle:\n"
           "-qo DIR, -oDIR, -qi, -q0k, -j4. On a terminal whose TERM is dumb or unset there\n"
           "is no progress line.\n"
           "SIGINT, SIGTERM or SIGHUP stops the run: the files being converted get no copy\n"
           "(in place: the file is left as it was), the files after them are not started,\n"
           "and tarvel says so and ends by that signal.\n"
           "\n"
           "With neither -o nor -i and no FILE (or -, which names standard input only\n"
           "here), tarvel is a filter: it converts standard input to standard output as it\n"
           "comes, any length in little memory; standard input must not be a terminal,\n"
           "unless - names it. A file that looks binary is named on standard error as -.\n"
           "The window takes the toolkit's own options, such as -style NAME and\n"
           "-platform NAME.\n"
           "\n"
           "fix gives each text FILE one kind of line break: --eol lf or --eol crlf, else\n"
           "the one its policy wants (.gitattributes eol=, asked of git, before\n"
           ".editorconfig end_of_line), else, for mixed line breaks, the kind it holds most\n"
           "of (a tie: LF). CR LF, lone LF and lone CR all become that one. Files with one\n"
           "kind already, binary-looking ones (unless --force), -text ones, and files of\n"
           "lone CRs only that nothing says what to make of are left as they are (copied\n"
           "byte for byte with -o) and counted as unchanged. --add-eol (or .editorconfig's\n"
           "insert_final_newline) gives a last line without a line break one. The options,\n"
           "outputs and statuses are those of unix2dos and dos2unix.\n"
           "check writes nothing: it names each FILE that fix would change and why\n"
           "(\"src/a.c: 3 CRLF, 120 LF (mixed)\"), quoted as on standard error; with -0 the\n"
           "bare names, each ended by a NUL; with -q nothing. Status 0: no file would\n"
           "change, 1: some would, 2: trouble (usage, a file or list that cannot be read).\n"
           "Binary-looking files and -text files never count. It takes -r, -j,\n"
           "--files-from, --include, --exclude and --no-ignore as the conversions do.\n"
           "\n"
           "info prints a table of each FILE's CR LF pairs, lone LFs and lone CRs, whether it\n"
           "looks binary, its encoding, its verdict (lf, crlf, cr, mixed, none, binary) and\n"
           "the line break its policy wants (lf, crlf, keep, -) with where that comes from\n"
           "(.gitattributes, .editorconfig, -); it writes nothing. With -r a folder stands\n"
           "for the files under it, walked as above. --porcelain prints the fields without\n"
           "a header, a tab after each and the name last, quoted as in the table; -0 ends\n"
           "each line in a NUL instead and leaves the name as it is.\n"
           "\n"
           "Exit status: 0 all converted (or read), 1 some files failed or standard output\n"
           "could not be written, 2 usage error (or a list of names that cannot be read),\n"
           "128+N stopped by signal N.\n";
}

// Expects the words without the program's name, since the first of them is taken as the command.
Command ParseCommandLine(const std::vector<std::string>& args) {
    // A default Command has the kind kWindow, which is how this return and the next one ask for
    // the window.
    if (args.empty()) {
        return Command{};
    }
    const std::string& word = args.front();
    // The words are not kept in the Command, so the caller has to hand the toolkit its arguments
    // from the original list.
    if (IsWindowOption(word)) {
        return Command{};
    }
    // As a first word this wins over whatever follows, which is not looked at. After a command
    // word, help comes through the kOptions row instead.
    if (word == "--help" || word == "-h") {
        return Only(CommandKind::kHelp);
    }
    // Known only in this place: kOptions has no such row, so "unix2dos --version" is an unknown
    // option.
    if (word == "--version") {
        return Only(CommandKind::kVersion);
    }
    const auto named =
        std::ranges::find_if(kCommandWords, [&](const auto& pair) { return pair.first == word; });
    // The match is exact, so "Fix" ends here, and so does a file name given without a command.
    if (named == kCommandWords.end()) {
        return UsageError("unknown command '" + word + "'");
    }
    ParseState state;
    // Has to come before ParseWords: with the default kWindow no row of the table would fit and
    // each option would be unknown.
    state.command.kind = named->second;
    // Filled only for a usage error or help, and both skip the checks below.
    if (std::optional<Command> answer = ParseWords(args, state)) {
        return *answer;
    }
    // info's rows cannot set have_output or eol_given, so the command alone is enough for its
    // checks; the conversions need the whole state.
    if (state.command.kind == CommandKind::kInfo) {
        return CheckInfo(std::move(state.command));
    }
    return CheckConversion(std::move(state));
}

} // namespace tarvel::app

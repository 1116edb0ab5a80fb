#include "app/command_line.h"

namespace tarvel::app {
namespace {

Command Only(CommandKind kind) {
    Command command;
    command.kind = kind;
    return command;
}

Command UsageError(std::string message) {
    Command command;
    command.kind = CommandKind::kUsageError;
    command.error = std::move(message);
    return command;
}

} // namespace

std::string UsageText() {
    return "Usage: tarvel                          open the window\n"
           "       tarvel unix2dos -o DIR FILE...  LF to CRLF, write each FILE's copy into DIR\n"
           "       tarvel dos2unix -o DIR FILE...  CRLF to LF, likewise\n"
           "       tarvel --help | -h              this text\n"
           "       tarvel --version                the version\n"
           "\n"
           "Each FILE is copied byte for byte into DIR under its own name, with its line breaks\n"
           "rewritten; FILE itself is never written. -o DIR may also be given as --output DIR.\n"
           "Exit status: 0 all converted, 1 some files failed, 2 usage error.\n";
}

Command ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Command{};
    }
    const std::string& word = args.front();
    if (word == "--help" || word == "-h") {
        return Only(CommandKind::kHelp);
    }
    if (word == "--version") {
        return Only(CommandKind::kVersion);
    }
    Command command;
    if (word == "unix2dos") {
        command.kind = CommandKind::kUnix2Dos;
    } else if (word == "dos2unix") {
        command.kind = CommandKind::kDos2Unix;
    } else {
        return UsageError("unknown command '" + word + "'");
    }

    bool options_ended = false;
    bool have_output = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            command.files.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 == args.size()) {
                return UsageError("option " + arg + " needs a folder");
            }
            command.output_folder = args[++i];
            have_output = true;
        } else if (arg.starts_with("--output=")) {
            command.output_folder = arg.substr(9);
            have_output = true;
        } else if (arg == "--help" || arg == "-h") {
            return Only(CommandKind::kHelp);
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    if (!have_output || command.output_folder.empty()) {
        return UsageError("no output folder: give -o DIR");
    }
    if (command.files.empty()) {
        return UsageError("no input files");
    }
    return command;
}

} // namespace tarvel::app

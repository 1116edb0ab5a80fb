// --encoding: files without a byte-order mark taken as UTF-16 or UTF-32 text by every command
// that reads them, copies (one after the other and side by side), in place, the filter and info;
// files with a mark keep the mark's encoding. The option's words and its usage errors.

#include "app/batch_mode.h"
#include "app/command_line.h"
#include "app/filter_mode.h"
#include "app/info_command.h"
#include "support/bytes_equal.h"
#include "support/faulty_system_calls.h"
#include "support/reference_model.h"
#include "support/temp_folder.h"
#include "support/text_units.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvel::app {
namespace {

using convert::TextEncoding;
using testing::BytesEqual;
using testing::ReadFile;
using testing::UnitBytes;
using testing::WriteFile;

TEST(GivenEncodingCommandLineTest, EveryReadingCommandTakesTheOption) {
    struct Case {
        std::vector<std::string> args;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {{"unix2dos", "--encoding", "utf-16le", "-o", "out", "a"}, TextEncoding::kUtf16Le},
        {{"dos2unix", "-i", "--encoding=utf-16be", "a"}, TextEncoding::kUtf16Be},
        {{"dos2unix", "--encoding", "UTF-32LE"}, TextEncoding::kUtf32Le},
        {{"info", "--encoding=utf-32be", "a"}, TextEncoding::kUtf32Be},
        {{"unix2dos", "--encoding", "utf-16be", "--encoding", "utf-32le", "-i", "a"},
         TextEncoding::kUtf32Le},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        ASSERT_NE(CommandKind::kUsageError, command.kind) << command.error;
        EXPECT_EQ(c.encoding, command.given_encoding);
        // The encoding's name is no file: without "a" the command is the filter.
        EXPECT_EQ(command.filter ? std::vector<std::string>{} : std::vector<std::string>{"a"},
                  command.files);
    }
    EXPECT_TRUE(ParseCommandLine({"dos2unix", "--encoding", "UTF-32LE"}).filter);
    EXPECT_FALSE(ParseCommandLine({"unix2dos", "-i", "a"}).given_encoding);
}

TEST(GivenEncodingCommandLineTest, AnEncodingOfAnotherNameIsAUsageErrorThatListsTheFour) {
    const std::string four = "utf-16le, utf-16be, utf-32le or utf-32be";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"unix2dos", "--encoding", "latin1", "-i", "a"},
         "unknown encoding 'latin1': give " + four},
        {{"info", "--encoding=utf-8", "a"}, "unknown encoding 'utf-8': give " + four},
        {{"dos2unix", "--encoding=", "-i", "a"}, "unknown encoding '': give " + four},
        {{"unix2dos", "-i", "a", "--encoding"}, "option --encoding needs an encoding: " + four},
        {{"info", "a", "--encoding"}, "option --encoding needs an encoding: " + four},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Command command = ParseCommandLine(c.args);
        EXPECT_EQ(CommandKind::kUsageError, command.kind);
        EXPECT_EQ(c.error, command.error);
    }
}

// Texts without a mark: every kind of line break, and a unit cut short by the end of the file.
struct Text {
    const char* what;
    std::u32string units;
    std::size_t part = 0; // bytes of one more unit at the end
};
const Text kTexts[] = {
    {"LF", U"one\ntwo\n"},
    {"CR LF", U"one\r\ntwo\r\n"},
    {"lone CR", U"one\rtwo\r"},
    {"every kind", U"a\r\nb\nc\rd\r\r\n\n"},
    {"a unit split at the end", U"a\r\nb\n", 1},
    {"a CR and a unit split at the end", U"a\r", 1},
};

// The text's bytes in the encoding, the part of a unit at the end being the start of an LF unit,
// which is no LF.
std::string BytesOf(const std::u32string& units, std::size_t part, TextEncoding encoding) {
    return UnitBytes(units, encoding) + UnitBytes(U"\n", encoding).substr(0, part);
}

std::string Converted(const Text& text, CommandKind kind, TextEncoding encoding) {
    const std::u32string units = kind == CommandKind::kUnix2Dos
                                     ? testing::ModelLfToCrLf(text.units)
                                     : testing::ModelCrLfToLf(text.units);
    return BytesOf(units, text.part, encoding);
}

const char* NameOf(CommandKind kind) {
    return kind == CommandKind::kUnix2Dos ? "unix2dos" : "dos2unix";
}

class GivenEncodingTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string FileOf(std::size_t i) const {
        return folder_ / ("text" + std::to_string(i) + ".txt");
    }

    testing::TempFolder folder_;
    std::string out_ = [this] {
        std::filesystem::create_directory(folder_ / "out");
        return folder_ / "out";
    }();
    testing::FaultySystemCalls calls_;
    std::ostringstream out_stream_;
    std::ostringstream err_stream_;
};

// Copies one after the other and side by side, and in place: each text in its units, nothing
// named as looking binary.
TEST_F(GivenEncodingTest, CopiesAndInPlaceConvertUnmarkedTextInItsUnits) {
    enum class Mode { kCopies, kCopiesSideBySide, kInPlace };
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        for (const CommandKind kind : {CommandKind::kUnix2Dos, CommandKind::kDos2Unix}) {
            for (const Mode mode : {Mode::kCopies, Mode::kCopiesSideBySide, Mode::kInPlace}) {
                SCOPED_TRACE(std::string(convert::EncodingName(encoding)) + ", " + NameOf(kind) +
                             (mode == Mode::kInPlace            ? ", in place"
                              : mode == Mode::kCopiesSideBySide ? ", side by side"
                                                                : ""));
                Command command;
                command.kind = kind;
                command.given_encoding = encoding;
                command.in_place = mode == Mode::kInPlace;
                command.output_folder = command.in_place ? std::string() : out_;
                command.jobs = mode == Mode::kCopiesSideBySide ? 2 : 1;
                command.sync = false;
                command.quiet = true;
                for (std::size_t i = 0; i < std::size(kTexts); ++i) {
                    WriteFile(FileOf(i), BytesOf(kTexts[i].units, kTexts[i].part, encoding));
                    command.files.push_back(FileOf(i));
                }
                err_stream_.str("");
                EXPECT_EQ(0, RunBatch(command, calls_, {out_stream_, err_stream_, false}, 022));
                EXPECT_EQ("", err_stream_.str());
                for (std::size_t i = 0; i < std::size(kTexts); ++i) {
                    SCOPED_TRACE(kTexts[i].what);
                    const std::string result =
                        command.in_place ? FileOf(i) : out_ + "/text" + std::to_string(i) + ".txt";
                    EXPECT_TRUE(BytesEqual(Converted(kTexts[i], kind, encoding), ReadFile(result)));
                }
            }
        }
    }
}

// The filter takes the given encoding too; a file on each side, read front to back.
TEST_F(GivenEncodingTest, TheFilterConvertsUnmarkedTextInItsUnits) {
    for (const TextEncoding encoding : testing::kUnitEncodings) {
        for (const CommandKind kind : {CommandKind::kUnix2Dos, CommandKind::kDos2Unix}) {
            for (const Text& text : kTexts) {
                SCOPED_TRACE(std::string(convert::EncodingName(encoding)) + ", " + NameOf(kind) +
                             ", " + text.what);
                Command command;
                command.kind = kind;
                command.filter = true;
                command.given_encoding = encoding;
                WriteFile(folder_ / "in.txt", BytesOf(text.units, text.part, encoding));
                const int in = open((folder_ / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
                const int out = open((folder_ / "filtered.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                ASSERT_GE(in, 0);
                ASSERT_GE(out, 0);
                err_stream_.str("");
                EXPECT_EQ(0, RunFilter(command, calls_, {in, out, err_stream_}));
                close(in);
                close(out);
                EXPECT_EQ("", err_stream_.str());
                EXPECT_TRUE(BytesEqual(Converted(text, kind, encoding),
                                       ReadFile(folder_ / "filtered.txt")));
            }
        }
    }
}

// A file with a mark keeps the mark's encoding, in a copy, in place and through the filter, and
// no line says so: its mark tells how to take it better than an option for every file can.
TEST_F(GivenEncodingTest, AMarkedFileUnderAnotherEncodingKeepsItsMarksEncoding) {
    const std::string mark = testing::MarkOf(TextEncoding::kUtf16Be);
    const std::string lf = mark + UnitBytes(U"a\nb\r", TextEncoding::kUtf16Be);
    const std::string crlf = mark + UnitBytes(U"a\r\nb\r\n", TextEncoding::kUtf16Be);
    WriteFile(folder_ / "copy.txt", lf);
    WriteFile(folder_ / "in-place.txt", lf);
    Command command;
    command.kind = CommandKind::kUnix2Dos;
    command.given_encoding = TextEncoding::kUtf32Le;
    command.quiet = true;
    command.output_folder = out_;
    command.files = {folder_ / "copy.txt"};
    EXPECT_EQ(0, RunBatch(command, calls_, {out_stream_, err_stream_, false}, 022));
    EXPECT_TRUE(BytesEqual(crlf, ReadFile(out_ + "/copy.txt")));
    command.output_folder.clear();
    command.in_place = true;
    command.sync = false;
    command.files = {folder_ / "in-place.txt"};
    EXPECT_EQ(0, RunBatch(command, calls_, {out_stream_, err_stream_, false}, 022));
    EXPECT_TRUE(BytesEqual(crlf, ReadFile(folder_ / "in-place.txt")));

    command.in_place = false;
    command.filter = true;
    command.files.clear();
    const int in = open((folder_ / "copy.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const int out =
        open((folder_ / "filtered.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(0, RunFilter(command, calls_, {in, out, err_stream_}));
    close(in);
    close(out);
    EXPECT_TRUE(BytesEqual(crlf, ReadFile(folder_ / "filtered.txt")));
    EXPECT_EQ("", err_stream_.str());
}

// info counts unmarked files in the given units and says the encoding was given; marked files
// are named by their marks, bytes with a UTF-8 mark stay bytes.
TEST_F(GivenEncodingTest, InfoCountsUnmarkedTextInTheGivenUnitsAndSaysSo) {
    const std::string f = folder_.path().string() + "/";
    WriteFile(f + "plain.txt", UnitBytes(U"a\r\nb\nc\r", TextEncoding::kUtf16Le));
    WriteFile(f + "split.txt", UnitBytes(U"a\r", TextEncoding::kUtf16Le) + "\n");
    WriteFile(f + "nul.txt", UnitBytes(std::u32string(U"a\n") + U'\0', TextEncoding::kUtf16Le));
    WriteFile(f + "marked.txt", testing::MarkOf(TextEncoding::kUtf32Be) +
                                    UnitBytes(U"a\r\n", TextEncoding::kUtf32Be));
    WriteFile(f + "mark8.txt", "\xEF\xBB\xBF"
                               "a\n");
    Command command;
    command.kind = CommandKind::kInfo;
    command.given_encoding = TextEncoding::kUtf16Le;
    command.files = {f + "plain.txt", f + "split.txt", f + "nul.txt", f + "marked.txt",
                     f + "mark8.txt"};
    EXPECT_EQ(0, RunInfo(command, calls_, out_stream_, err_stream_));
    EXPECT_EQ("CRLF  lone LF  lone CR  binary  encoding          verdict  wanted  from  file\n"
              "   1        1        1  no      utf-16le (given)  mixed    -       -     " +
                  f +
                  "plain.txt\n"
                  "   0        0        1  no      utf-16le (given)  cr       -       -     " +
                  f +
                  "split.txt\n"
                  "   0        1        0  yes     utf-16le (given)  binary   -       -     " +
                  f +
                  "nul.txt\n"
                  "   1        0        0  no      UTF-32BE          crlf     -       -     " +
                  f +
                  "marked.txt\n"
                  "   0        1        0  no      UTF-8 with mark   lf       -       -     " +
                  f + "mark8.txt\n",
              out_stream_.str());
    EXPECT_EQ("", err_stream_.str());
}

} // namespace
} // namespace tarvel::app

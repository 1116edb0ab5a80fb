#pragma once
// What .editorconfig files say of files' line breaks (end_of_line, insert_final_newline), read
// by the EditorConfig library. The library reads every .editorconfig above a file and matches
// each section's glob, for every file it is asked of; so the answers are kept: per path, and
// where every section of the .editorconfig files above a folder names files by their extension
// or their whole name alone ("*", "*.{c,h}", "Makefile"), per kind of name for all the folders
// under the same files, or per kind of name and folder where sections name folders too
// ("docs/*.md"). A folder with no .editorconfig above it asks the library nothing.
// Does not read .gitattributes.

#include "app/line_break_policy.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::app {

struct EditorConfigAnswer {
    WantedLineBreak line_break = WantedLineBreak::kUnspecified; // kLf, kCrLf or kUnspecified
    bool final_line_break = false;                              // insert_final_newline = true
    bool cr = false; // end_of_line = cr, which no line break of ours is

    friend bool operator==(const EditorConfigAnswer&, const EditorConfigAnswer&) = default;
};

class EditorConfig {
public:
    explicit EditorConfig(files::SystemCalls& calls);
    ~EditorConfig();
    EditorConfig(const EditorConfig&) = delete;
    EditorConfig& operator=(const EditorConfig&) = delete;

    // path relative to the current folder, or absolute.
    [[nodiscard]] EditorConfigAnswer Of(const std::string& path);

    // What could not be read (a file the library cannot parse), each said once.
    [[nodiscard]] const std::vector<std::string>& troubles() const { return troubles_; }

    // How often the library was asked, for the tests of the keeping.
    [[nodiscard]] int library_calls() const { return library_calls_; }

private:
    struct Chain;

    Chain* ChainOf(const std::string& folder);
    EditorConfigAnswer Asked(const std::string& path);
    void SayOnce(std::string line);

    files::SystemCalls& calls_;
    std::string current_folder_;
    struct Folder {
        std::string path; // absolute, without "." or ".." steps
        Chain* chain = nullptr;
    };
    std::map<std::string, Folder> folders_;     // by folder as given
    std::map<std::string, Chain*> chains_;      // by absolute folder
    std::vector<std::unique_ptr<Chain>> owned_; // a chain is shared by the folders below its files
    std::vector<std::string> troubles_;
    int library_calls_ = 0;
};

} // namespace tarvel::app

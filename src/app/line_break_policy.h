#pragma once
// The line break a repository wants of a file, as its own files say: .gitattributes (eol=lf,
// eol=crlf; -text and binary leave the file alone), asked of git itself where the file lies in a
// git work tree, and .editorconfig (end_of_line, insert_final_newline), read by the EditorConfig
// library. .gitattributes wins where both speak. Files are looked up in batches, so that git runs
// once for many files rather than once a file.

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tarvel::files {
class SystemCalls;
}

namespace tarvel::app {

enum class WantedLineBreak {
    kUnspecified, // no file says
    kLf,
    kCrLf,
    kLeaveAlone, // -text or binary: not a text whose line breaks are anyone's business
};

enum class PolicyOrigin { kNone, kGitAttributes, kEditorConfig };

struct FilePolicy {
    WantedLineBreak line_break = WantedLineBreak::kUnspecified;
    PolicyOrigin origin = PolicyOrigin::kNone; // where line_break comes from
    // .editorconfig's insert_final_newline = true.
    bool final_line_break = false;
    // What a policy file asks that cannot be done, for a line on standard error
    // ("end_of_line = cr is not supported"); line_break is then kUnspecified.
    std::string unsupported;

    friend bool operator==(const FilePolicy&, const FilePolicy&) = default;
};

class PolicyLookup {
public:
    virtual ~PolicyLookup() = default;
    // One policy per path, in the same order; paths as given (relative to the current folder,
    // or absolute).
    [[nodiscard]] virtual std::vector<FilePolicy> Look(std::span<const std::string> paths) = 0;
    // A line for info and for standard error when something could not be asked (git missing,
    // the EditorConfig library failing on a file); empty when all went well.
    [[nodiscard]] virtual std::string Trouble() const { return {}; }
};

// The lookup of .gitattributes and .editorconfig above.
[[nodiscard]] std::unique_ptr<PolicyLookup> MakeRepositoryPolicies(files::SystemCalls& calls);

} // namespace tarvel::app

#include "app/line_break_policy.h"

#include "app/editor_config.h"
#include "app/git_attributes.h"

#include <algorithm>

namespace tarvel::app {
namespace {

// .gitattributes first: where it names a line break, or leaves the file alone, that is the
// policy. Where it says nothing, or only text or text=auto (git then takes the line break
// from its configuration, not from the repository), .editorconfig speaks. A final line break
// is .editorconfig's alone, and never asked of a file git leaves alone.
FilePolicy Joined(WantedLineBreak from_git, const EditorConfigAnswer& from_editor_config) {
    FilePolicy policy;
    switch (from_git) {
    case WantedLineBreak::kLeaveAlone:
        policy.line_break = from_git;
        policy.origin = PolicyOrigin::kGitAttributes;
        return policy;
    case WantedLineBreak::kLf:
    case WantedLineBreak::kCrLf:
        policy.line_break = from_git;
        policy.origin = PolicyOrigin::kGitAttributes;
        policy.final_line_break = from_editor_config.final_line_break;
        return policy;
    case WantedLineBreak::kUnspecified:
        break;
    }
    policy.final_line_break = from_editor_config.final_line_break;
    if (from_editor_config.cr) {
        policy.unsupported = "end_of_line = cr is not supported";
        return policy;
    }
    if (from_editor_config.line_break != WantedLineBreak::kUnspecified) {
        policy.line_break = from_editor_config.line_break;
        policy.origin = PolicyOrigin::kEditorConfig;
    }
    return policy;
}

class RepositoryPolicies final : public PolicyLookup {
public:
    explicit RepositoryPolicies(files::SystemCalls& calls) : git_(calls), editor_config_(calls) {}

    std::vector<FilePolicy> Look(std::span<const std::string> paths) override {
        const std::vector<WantedLineBreak> from_git = git_.Look(paths);
        std::vector<FilePolicy> policies;
        policies.reserve(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            policies.push_back(Joined(from_git[i], from_git[i] == WantedLineBreak::kLeaveAlone
                                                       ? EditorConfigAnswer{}
                                                       : editor_config_.Of(paths[i])));
        }
        return policies;
    }

    std::string Trouble() const override {
        std::string line;
        for (const auto* troubles : {&git_.troubles(), &editor_config_.troubles()}) {
            for (const std::string& trouble : *troubles) {
                line += (line.empty() ? "" : "; ") + trouble;
            }
        }
        return line;
    }

private:
    GitAttributes git_;
    EditorConfig editor_config_;
};

} // namespace

std::unique_ptr<PolicyLookup> MakeRepositoryPolicies(files::SystemCalls& calls) {
    return std::make_unique<RepositoryPolicies>(calls);
}

} // namespace tarvel::app

#include "app/line_break_policy.h"

namespace tarvel::app {
namespace {

// Until the repository's files are read, no file has a policy.
class NoPolicies final : public PolicyLookup {
public:
    std::vector<FilePolicy> Look(std::span<const std::string> paths) override {
        return std::vector<FilePolicy>(paths.size());
    }
};

} // namespace

std::unique_ptr<PolicyLookup> MakeRepositoryPolicies(files::SystemCalls& /*calls*/) {
    return std::make_unique<NoPolicies>();
}

} // namespace tarvel::app

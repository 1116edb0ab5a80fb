/*
 * Looks up the policies of a batch of files, writes the notes on them to a stream and returns one
 * policy per path. LookUpPoliciesMeanwhile runs LookUpPolicies on a second thread and holds its
 * notes back until both sides are done.
 */
#include "app/policy_notes.h"

#include "app/quoted_name.h"

#include <sstream>
#include <thread>

namespace tarvel::app {

std::vector<FilePolicy> LookUpPolicies(PolicyLookup& policies, std::span<const std::string> paths,
                                       std::ostream& err, std::span<const std::string> names) {
    if (paths.empty()) {
        return {};
    }
    // Falls back on the paths whenever the sizes differ, which keeps names[i] and found[i] in step
    // below.
    if (names.size() != paths.size()) {
        names = paths;
    }
    std::vector<FilePolicy> found = policies.Look(paths);
    // A lookup that answers too few is a fault of its own; the files it left out have none.
    found.resize(paths.size());
    if (const std::string trouble = policies.Trouble(); !trouble.empty()) {
        err << "tarvel: " << trouble << '\n';
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!found[i].unsupported.empty()) {
            err << "tarvel: " << QuotedName(names[i], NameQuoting::kLeadingName) << ": "
                << found[i].unsupported << "; its line breaks follow no policy\n";
        }
    }
    return found;
}

std::vector<FilePolicy> LookUpPoliciesMeanwhile(PolicyLookup& policies,
                                                std::span<const std::string> paths,
                                                std::ostream& err,
                                                const std::function<void()>& meanwhile) {
    // Only the lookup thread writes here, so err is left to meanwhile; said and found may be read
    // only after the join.
    std::ostringstream said;
    std::vector<FilePolicy> found;
    std::thread looking([&] { found = LookUpPolicies(policies, paths, said); });
    meanwhile();
    looking.join();
    err << said.str();
    return found;
}

} // namespace tarvel::app

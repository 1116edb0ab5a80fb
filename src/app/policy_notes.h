#pragma once
// The policies of many files asked at once (see line_break_policy.h), and what standard error is
// told of them: a line when the lookup met trouble, and one for each file whose policy asks what
// cannot be done ("end_of_line = cr"), which then counts as no policy for its line break.

#include "app/line_break_policy.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace tarvel::app {

// One policy per path, in their order. names: the files as standard error names them (the paths
// themselves when empty).
[[nodiscard]] std::vector<FilePolicy> LookUpPolicies(PolicyLookup& policies,
                                                     std::span<const std::string> paths,
                                                     std::ostream& err,
                                                     std::span<const std::string> names = {});

// The same, asked on a thread of its own while meanwhile runs on this one (the censuses of the
// same files, which need no policy): git and the EditorConfig library then work beside the
// reading rather than before it. What standard error is told comes after meanwhile, in the same
// words. The lookup and meanwhile must be safe to run at the same time.
[[nodiscard]] std::vector<FilePolicy>
LookUpPoliciesMeanwhile(PolicyLookup& policies, std::span<const std::string> paths,
                        std::ostream& err, const std::function<void()>& meanwhile);

} // namespace tarvel::app

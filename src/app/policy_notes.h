#pragma once
// The policies of many files asked at once (see line_break_policy.h), and what standard error is
// told of them: a line when the lookup met trouble, and one for each file whose policy asks what
// cannot be done ("end_of_line = cr"), which then counts as no policy for its line break.

#include "app/line_break_policy.h"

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

} // namespace tarvel::app

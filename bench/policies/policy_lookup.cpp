// What looking up the line-break policy of many files costs, beside what reading them for their
// census costs: the paths come one a line from a file, and each run starts with a fresh lookup,
// so git is started and the .editorconfig files are read again every time.
// Usage: policy_lookup census|lookup PATH_LIST [RUNS]   prints the best run's seconds.

#include "app/line_break_policy.h"
#include "convert/line_break_census.h"
#include "files/file_access.h"
#include "files/system_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// What the run found, printed so that no work can be left out.
long long Census(tarvel::files::SystemCalls& calls, const std::vector<std::string>& paths) {
    tarvel::files::FileAccess files(calls);
    long long line_breaks = 0;
    for (const std::string& path : paths) {
        const auto census = tarvel::convert::TakeLineBreakCensus(files, path);
        if (!census) {
            std::cerr << "policy_lookup: cannot read " << path << '\n';
            return -1;
        }
        line_breaks += census.value().lone_lf + census.value().crlf;
    }
    return line_breaks;
}

long long Lookup(tarvel::files::SystemCalls& calls, const std::vector<std::string>& paths) {
    const auto lookup = tarvel::app::MakeRepositoryPolicies(calls);
    long long spoken = 0;
    for (const tarvel::app::FilePolicy& policy : lookup->Look(paths)) {
        spoken += policy.origin != tarvel::app::PolicyOrigin::kNone ? 1 : 0;
    }
    if (!lookup->Trouble().empty()) {
        std::cerr << "policy_lookup: " << lookup->Trouble() << '\n';
    }
    return spoken;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: policy_lookup census|lookup PATH_LIST [RUNS]\n";
        return 2;
    }
    const std::string mode = argv[1];
    std::ifstream list(argv[2]);
    std::vector<std::string> paths;
    for (std::string line; std::getline(list, line);) {
        paths.push_back(line);
    }
    const int runs = argc > 3 ? std::max(1, std::stoi(argv[3])) : 5;
    tarvel::files::PosixSystemCalls calls;
    double best = 1e9;
    long long found = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        found = mode == "census" ? Census(calls, paths) : Lookup(calls, paths);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    std::printf("%.6f %lld\n", best, found);
    return found < 0 ? 1 : 0;
}

#pragma once

// The lines every benchmark prints for bench/run.sh's table of ratios (the only lines it reads), and
// the check that a side did the work it was timed for. A line is
//   RATIO <tab> what <tab> baseline <tab> ours <tab> theirs <tab> unit <tab> ratio <tab> goal <tab> verdict
// with the goal "<= g" (ratio at most g), or "-" where a figure is only reported.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchsupport {

// Prints one row of the table; goal <= 0 reports the ratio without one.
inline void PrintRatio(const std::string& what, const std::string& baseline, double ours, double theirs,
                       const char* unit, double goal) {
    const double ratio = theirs > 0 ? ours / theirs : 0;
    const std::string goalText = goal > 0 ? "<= " + std::to_string(goal).substr(0, 4) : "-";
    // A baseline that took no time gives no ratio that could meet a goal.
    const char* verdict = goal <= 0 ? "-" : theirs > 0 && ratio <= goal ? "met" : "MISSED";
    std::printf("RATIO\t%s\t%s\t%.4g\t%.4g\t%s\t%.2f\t%s\t%s\n", what.c_str(), baseline.c_str(), ours, theirs, unit,
                ratio, goalText.c_str(), verdict);
    std::fflush(stdout);
}

// The middle figure of interleaved runs (the upper of the two middle ones); 0 for none. One slow run
// (a page-cache flush, another process) moves it less than it moves a mean.
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Ends the benchmark loudly when a side did not do the work it was timed for: a figure of work not
// done would be void.
inline void Require(bool done, const std::string& what) {
    if (done)
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "BENCHMARK FAILED: %s\n", what.c_str());
    std::printf("RATIO\t%s\t-\t0\t0\t-\t0\t-\tFAILED\n", what.c_str());
    std::fflush(stdout);
    std::exit(2);
}

} // namespace benchsupport

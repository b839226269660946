#pragma once

// The main of a benchmark program that prints its own ratios after the
// library's report: a run that asks for JSON or for the list (tools/bench,
// one benchmark a run) gets the library's report alone; any other run keeps
// each benchmark's real time per iteration and hands them to `print`.
//
// Threading: the program's main thread.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchratio
{
typedef std::map<std::string, double> Times;

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    Times times;
};

// a's time over b's, 0 when b did not run.
inline double Ratio(Times& times, const char* a, const char* b)
{
    const double x = times[a], y = times[b];
    return y > 0.0 ? x / y : 0.0;
}

template<class Print>
int RunWithRatios(int argc, char** argv, Print print)
{
    bool plain = false;
    for (int i = 1; i < argc; ++i)
        plain = plain || std::strcmp(argv[i], "--benchmark_format=json") == 0 ||
                std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0;
    benchmark::Initialize(&argc, argv);
    if (plain)
        benchmark::RunSpecifiedBenchmarks();
    else
    {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        print(reporter.times);
    }
    benchmark::Shutdown();
    return 0;
}
} // namespace benchratio

#pragma once
// The console table plus each run's real time, so a bench can print
// "ours / reference" ratios once the runs are done.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace sx::bench
{
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    /** With --benchmark_repetitions the median stands for a benchmark; false
        keeps the fastest repeat instead (memory-bound passes on a shared machine). */
    bool preferMedian = true;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && ! median) || (median && ! preferMedian))
                continue;
            // Runs may use different units; seconds make any two comparable.
            const double s = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            auto plain = run.run_name;
            plain.iterations.clear();
            plain.repetitions.clear();
            plain.time_type.clear();
            // The function name alone is only meaningful for benchmarks without arguments.
            for (const auto& name : { run.run_name.str(), plain.str(), run.run_name.function_name })
                keep (name, s, median, run.counters);
        }
        ConsoleReporter::ReportRuns (runs);
    }

    /** Real time per iteration in seconds; 0 when the benchmark did not run. */
    double seconds (const std::string& name) const
    {
        const auto it = results.find (name);
        return it == results.end() ? 0.0 : it->second.seconds;
    }

    /** seconds (a) / seconds (b); 0 when either is missing. */
    double ratio (const std::string& a, const std::string& b) const
    {
        const double ta = seconds (a), tb = seconds (b);
        return ta > 0 && tb > 0 ? ta / tb : 0.0;
    }

    /** A user counter of the kept run; 0 when missing. */
    double counter (const std::string& name, const std::string& key) const
    {
        const auto it = results.find (name);
        if (it == results.end())
            return 0.0;
        const auto c = it->second.counters.find (key);
        return c == it->second.counters.end() ? 0.0 : c->second.value;
    }

    void printRatio (const std::string& label, const std::string& a, const std::string& b) const
    {
        const double r = ratio (a, b);
        if (r > 0)
            std::printf ("  %-48s %7.3f\n", label.c_str(), r);
        else
            std::printf ("  %-48s %7s\n", label.c_str(), "-");
    }

private:
    struct Result
    {
        double seconds = 0;
        bool median = false;
        benchmark::UserCounters counters;
    };

    void keep (const std::string& name, double s, bool median, const benchmark::UserCounters& counters)
    {
        auto [it, added] = results.try_emplace (name);
        auto& r = it->second;
        if (added || median || (! r.median && s < r.seconds))
            r = { s, median, counters };
    }

    std::map<std::string, Result> results;
};
} // namespace sx::bench

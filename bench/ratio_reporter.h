#pragma once
// The console reporter of the comparison benchmarks: the usual table, then
// one ratio line per pair of benchmarks named <mine><case> and
// <reference><case> (the median time when repetitions were asked for).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class KvRatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints mine / reference times under `caption`, or reference / mine
    // with `referenceOverMine`.
    KvRatioReporter(std::string mine, std::string reference, std::string caption, bool referenceOverMine = false)
        : m_mine(std::move(mine)), m_reference(std::move(reference)), m_caption(std::move(caption)),
          m_referenceOverMine(referenceOverMine) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Iteration && !m_medians.count(r.run_name.str()))
                m_times[r.run_name.str()] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_medians.insert(r.run_name.str());
                m_times[r.run_name.str()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%s\n", m_caption.c_str());
        for (const auto& [name, mine] : m_times) {
            if (name.rfind(m_mine, 0) != 0) continue;
            const std::string which = name.substr(m_mine.size());
            auto ref = m_times.find(m_reference + which);
            if (ref == m_times.end() || mine <= 0 || ref->second <= 0) continue;
            std::printf("  %-28s %6.2fx\n", which.c_str(), m_referenceOverMine ? ref->second / mine : mine / ref->second);
        }
    }

private:
    std::string m_mine, m_reference, m_caption;
    bool m_referenceOverMine;
    std::map<std::string, double> m_times;
    std::set<std::string> m_medians;
};

// The main of a comparison benchmark program.
inline int KvRunBenchmarksWithRatios(int argc, char** argv, KvRatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

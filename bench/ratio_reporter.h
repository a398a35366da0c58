#pragma once
// The console reporter of the comparison benchmarks: the usual table, then
// one ratio line per pair of benchmarks named <mine><case> and
// <reference><case>, and one per pair named in full with AddPair (the median
// time when repetitions were asked for).
#include <benchmark/benchmark.h>

#include <algorithm>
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
    // Only the pairs given with AddPair.
    explicit KvRatioReporter(std::string caption, bool referenceOverMine = false)
        : KvRatioReporter("", "", std::move(caption), referenceOverMine) {}

    // One more line, `label`, for two benchmarks named in full ("BM_X/16").
    // A goal above 0 is printed beside the ratio, with "MISSED" when the
    // ratio is worse (above it, or below it with referenceOverMine).
    KvRatioReporter& AddPair(std::string label, std::string mine, std::string reference, double goal = 0) {
        m_labelWidth = std::max(m_labelWidth, label.size());
        m_pairs.push_back({std::move(label), std::move(mine), std::move(reference), goal});
        return *this;
    }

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
        if (!m_mine.empty()) {
            for (const auto& [name, mine] : m_times) {
                if (name.rfind(m_mine, 0) != 0) continue;
                const std::string which = name.substr(m_mine.size());
                PrintRatio(which, name, m_reference + which, 0);
            }
        }
        for (const Pair& p : m_pairs) PrintRatio(p.label, p.mine, p.reference, p.goal);
    }

private:
    struct Pair {
        std::string label, mine, reference;
        double goal;
    };

    void PrintRatio(const std::string& label, const std::string& mine, const std::string& reference, double goal) {
        auto a = m_times.find(mine);
        auto b = m_times.find(reference);
        if (a == m_times.end() || b == m_times.end() || a->second <= 0 || b->second <= 0) return;
        const double ratio = m_referenceOverMine ? b->second / a->second : a->second / b->second;
        std::printf("  %-*s %6.2fx", int(m_labelWidth), label.c_str(), ratio);
        if (goal > 0) {
            const bool met = m_referenceOverMine ? ratio >= goal : ratio <= goal;
            std::printf("  (goal %s %.2f)%s", m_referenceOverMine ? ">=" : "<=", goal, met ? "" : "  MISSED");
        }
        std::printf("\n");
    }

    std::string m_mine, m_reference, m_caption;
    bool m_referenceOverMine;
    std::vector<Pair> m_pairs;
    size_t m_labelWidth = 28;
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

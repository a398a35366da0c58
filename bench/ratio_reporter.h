#pragma once
// The console reporter of the comparison benchmarks: the usual table (the
// aggregates of repeated benchmarks, not each repetition), then one summary
// table (name, ours, reference, ratio, spread, goal, met) with a row per pair
// of benchmarks named <mine><case> and <reference><case>, and one per pair
// named in full with AddPair. Every program runs each benchmark 5 times,
// interleaved at random with the others, unless its command line or the
// benchmark asks otherwise (KvRunBenchmarksWithRatios). Times are medians of
// the repetitions; the ratio is of the medians, and the spread is the least
// and greatest ratio of the repetitions paired in order. The build the
// programs were made with (KV_BENCH_BUILD, set by bench/CMakeLists.txt)
// heads the output and the summary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef KV_BENCH_BUILD
#define KV_BENCH_BUILD "unknown build"
#endif

class KvRatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints mine / reference times under `caption`, or reference / mine
    // with `referenceOverMine`. A goal above 0 applies to every prefix pair.
    KvRatioReporter(std::string mine, std::string reference, std::string caption, bool referenceOverMine = false,
                    double goal = 0)
        : m_mine(std::move(mine)),
          m_reference(std::move(reference)),
          m_caption(std::move(caption)),
          m_referenceOverMine(referenceOverMine),
          m_prefixGoal(goal) {}
    // Only the pairs given with AddPair.
    explicit KvRatioReporter(std::string caption, bool referenceOverMine = false)
        : KvRatioReporter("", "", std::move(caption), referenceOverMine) {}

    // One more row, `label`, for two benchmarks named in full ("BM_X/16").
    // A goal above 0 is the ratio to reach: at most it, or at least it with
    // referenceOverMine.
    KvRatioReporter& AddPair(std::string label, std::string mine, std::string reference, double goal = 0) {
        m_pairs.push_back({std::move(label), std::move(mine), std::move(reference), goal});
        return *this;
    }

    bool ReportContext(const Context& context) override {
        std::printf("Build: %s\n", KV_BENCH_BUILD);
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.repetitions > 1 && !r.error_occurred) {
                m_repetitions[WithoutRepeats(r.run_name.str())].push_back(r.GetAdjustedRealTime() *
                                                                         Seconds(r.time_unit));
                continue;  // shown through its aggregates
            }
            shown.push_back(r);
            if (r.error_occurred) continue;
            const std::string name = WithoutRepeats(r.run_name.str());
            if (r.run_type == Run::RT_Iteration && !m_medians.count(name))
                m_times[name] = r.GetAdjustedRealTime() * Seconds(r.time_unit);
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_medians.insert(name);
                m_times[name] = r.GetAdjustedRealTime() * Seconds(r.time_unit);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<Pair> rows;
        if (!m_mine.empty()) {
            for (const auto& [name, mine] : m_times) {
                if (name.rfind(m_mine, 0) != 0) continue;
                const std::string which = name.substr(m_mine.size());
                rows.push_back({which, name, m_reference + which, m_prefixGoal});
            }
        }
        rows.insert(rows.end(), m_pairs.begin(), m_pairs.end());
        size_t width = 4;
        for (const Pair& p : rows) width = std::max(width, p.label.size());
        std::printf("\n%s\n", m_caption.c_str());
        std::printf("Summary (%s; ratio %s; times are %s)\n", KV_BENCH_BUILD,
                    m_referenceOverMine ? "reference / ours" : "ours / reference",
                    m_medians.empty() ? "single runs" : "medians of the repetitions");
        std::printf("  %-*s %12s %12s %8s %13s %8s  %s\n", int(width), "name", "ours", "reference", "ratio", "spread",
                    "goal", "met");
        for (const Pair& p : rows) PrintRow(p, int(width));
    }

private:
    struct Pair {
        std::string label, mine, reference;
        double goal;
    };

    // A name as pairs give it: without the "/repeats:N" that a benchmark
    // asking for its own repetitions carries.
    static std::string WithoutRepeats(std::string name) {
        const size_t at = name.find("/repeats:");
        if (at == std::string::npos) return name;
        const size_t end = name.find('/', at + 1);
        return name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }

    static double Seconds(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-9;
        case benchmark::kMicrosecond:
            return 1e-6;
        case benchmark::kMillisecond:
            return 1e-3;
        default:
            return 1.0;
        }
    }

    static std::string Time(double seconds) {
        char text[32];
        if (seconds < 1e-6)
            std::snprintf(text, sizeof text, "%.2f ns", seconds * 1e9);
        else if (seconds < 1e-3)
            std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
        else if (seconds < 1)
            std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
        else
            std::snprintf(text, sizeof text, "%.3f s", seconds);
        return text;
    }

    void PrintRow(const Pair& p, int width) const {
        auto a = m_times.find(p.mine);
        auto b = m_times.find(p.reference);
        if (a == m_times.end() || b == m_times.end() || a->second <= 0 || b->second <= 0) {
            std::printf("  %-*s %12s %12s %8s\n", width, p.label.c_str(),
                        a == m_times.end() ? "-" : Time(a->second).c_str(),
                        b == m_times.end() ? "-" : Time(b->second).c_str(), "-");
            return;
        }
        const double ratio = m_referenceOverMine ? b->second / a->second : a->second / b->second;
        char spread[32] = "-";
        auto ra = m_repetitions.find(p.mine);
        auto rb = m_repetitions.find(p.reference);
        if (ra != m_repetitions.end() && rb != m_repetitions.end()) {
            double low = 0, high = 0;
            const size_t n = std::min(ra->second.size(), rb->second.size());
            for (size_t i = 0; i < n; ++i) {
                const double mine = ra->second[i], reference = rb->second[i];
                if (mine <= 0 || reference <= 0) continue;
                const double r = m_referenceOverMine ? reference / mine : mine / reference;
                if (low == 0 || r < low) low = r;
                if (r > high) high = r;
            }
            if (low > 0) std::snprintf(spread, sizeof spread, "%.2f-%.2f", low, high);
        }
        char goal[16] = "-";
        const char* met = "-";
        if (p.goal > 0) {
            std::snprintf(goal, sizeof goal, "%s%.2f", m_referenceOverMine ? ">=" : "<=", p.goal);
            met = (m_referenceOverMine ? ratio >= p.goal : ratio <= p.goal) ? "yes" : "NO";
        }
        std::printf("  %-*s %12s %12s %7.2fx %13s %8s  %s\n", width, p.label.c_str(), Time(a->second).c_str(),
                    Time(b->second).c_str(), ratio, spread, goal, met);
    }

    std::string m_mine, m_reference, m_caption;
    bool m_referenceOverMine;
    double m_prefixGoal;
    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_times;  // seconds per iteration
    std::map<std::string, std::vector<double>> m_repetitions;  // each repetition's, in order
    std::set<std::string> m_medians;
};

// The main of a comparison benchmark program: 5 repetitions of each
// benchmark in random order, unless the command line says otherwise.
inline int KvRunBenchmarksWithRatios(int argc, char** argv, KvRatioReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]).rfind(flag, 0) == 0) return true;
        return false;
    };
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

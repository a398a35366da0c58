// show_debug_message of 1 KB texts against fwrite of the same text and line
// end to the same sink: the release console's output receiver writes into a
// FILE on /dev/null (its standard output switched off, as -output does), the
// reference fwrites into that FILE itself. The summary prints our time over
// fwrite's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "runtime/core/console.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/debug_output_functions.h"

namespace {

FILE* g_sink = nullptr;

const std::string& Text() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 1000; ++i) t += char('a' + i % 26);
        return t;
    }();
    return text;
}

void BM_ShowDebugMessage(benchmark::State& state) {
    RValue text;
    text.kind = VALUE_UNDEFINED;
    VXCreateString(&text, Text().c_str());
    RValue result;
    result.kind = VALUE_UNDEFINED;
    for (auto _ : state) F_ShowDebugMessage(result, nullptr, nullptr, 1, &text);
    FREE_RValue(&text);
}

void BM_Fwrite(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        std::fwrite(text.data(), 1, text.size(), g_sink);
        std::fputc('\n', g_sink);
    }
}

BENCHMARK(BM_ShowDebugMessage);
BENCHMARK(BM_Fwrite);

}  // namespace

int main(int argc, char** argv) {
    g_sink = std::fopen("/dev/null", "w");
    g_fInhibitDefaultOutput = true;
    g_pOutputFunc = [](const char* text, size_t length, bool lineEnd) {
        std::fwrite(text, 1, length, g_sink);
        if (lineEnd) std::fputc('\n', g_sink);
    };
    benchmark::Initialize(&argc, argv);
    KvRatioReporter reporter("show_debug_message of 1 KB over fwrite to the same sink:");
    reporter.AddPair("1 KB message", "BM_ShowDebugMessage", "BM_Fwrite", 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_pOutputFunc = nullptr;
    g_fInhibitDefaultOutput = false;
    std::fclose(g_sink);
    return 0;
}

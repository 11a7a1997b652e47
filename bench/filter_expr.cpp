// Filter expressions. Targets: parsing a 500-term OR chain (about 10 KB) under 2 ms, and at most 2.5 times the
// 250-term chain (linear); Evaluate of a mixed expression on each of 100,000 records under 0.3 s in all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "dataaccess/core/util/Strings.h"
#include "dataaccess/datasets/ExpressionParser.h"
#include "platform/convert.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using varenta::TExpressionParser;

constexpr const char* kMixed =
    "NAME = 'x' AND AGE > 3 OR CODE IN (1, 2, 3) AND UPPER(NAME) LIKE 'A%' OR D > '01.01.2020'";
constexpr Integer kRecords = 100000;

varenta::TLikeMatcher Like() {
    return varenta::TLikeMatcher::Function(
        [](const std::string& v, const std::string& p) { return varenta::LikeMatch(v, p); });
}

struct FilterSet {
    explicit FilterSet(Integer rows) {
        ds.AddColumn("NAME", ftString, 20);
        ds.AddColumn("AGE", ftInteger);
        ds.AddColumn("CODE", ftSmallint);
        ds.AddColumn("D", ftDate);
        const TDateTime base = EncodeDate(2019, 6, 1);
        static const char* names[] = {"x", "Anna", "bob", "Al", "Zed"};
        for (Integer i = 0; i < rows; ++i)
            ds.AppendRow(
                {Variant(names[i % 5]), Variant(i % 10), Variant(SmallInt(i % 7)), VarFromDateTime(base + i % 400)});
        ds.SetRecording(false);
        ds.Open();
    }
    vtest::TMemDataSet ds;
};

std::string OrChain(int terms) {
    std::string s;
    char buf[32];
    for (int i = 0; i < terms; ++i) {
        std::snprintf(buf, sizeof buf, "%sNAME = 'v%09d'", i ? " OR " : "", i);
        s += buf;
    }
    return s;
}

void BM_ParseOrChain(benchmark::State& state) {
    FilterSet s(1);
    const std::string text = OrChain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TExpressionParser p(&s.ds, text, {});
        benchmark::DoNotOptimize(p.Root());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseOrChain)->Arg(250)->Arg(500)->Unit(benchmark::kMicrosecond);

// Evaluate alone, on one record, as often as the scan below evaluates.
void BM_EvaluateMixed(benchmark::State& state) {
    FilterSet s(5);
    TExpressionParser p(&s.ds, kMixed, {}, {}, "", nullptr, {}, Like());
    for (auto _ : state) {
        Integer hits = 0;
        for (Integer i = 0; i < kRecords; ++i) hits += p.Evaluate() ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_EvaluateMixed)->Unit(benchmark::kMillisecond);

// The same count over 100,000 different records, scrolled with Next.
void BM_EvaluateScan(benchmark::State& state) {
    FilterSet s(kRecords);
    TExpressionParser p(&s.ds, kMixed, {}, {}, "", nullptr, {}, Like());
    for (auto _ : state) {
        Integer hits = 0;
        for (s.ds.First(); !s.ds.Eof(); s.ds.Next()) hits += p.Evaluate() ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_EvaluateScan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The data-access utilities on the paths datasets run for every statement and every filtered record. Targets:
// 1,000,000 NeedsQuotes calls on mixed names under 0.2 s; LikeMatch and WildcardMatch of a 10,000-character text
// against 20 wildcards, and of 30 "a" against "%a%a%a%a%a%b", under 10 ms each; MainWhereIndex + WhereClause +
// AndCondition on a 100 KB statement under 50 ms, with time(200 KB)/time(100 KB) <= 2.5; ReplaceAll on 10 MB
// with 100,000 hits under 0.1 s; a hashed TObjStringList, 10,000 adds then 100,000 finds, under 0.1 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/statement/SQLParser.h"
#include "dataaccess/core/util/ObjStringList.h"
#include "dataaccess/core/util/Strings.h"

using namespace varenta;

namespace {

void NeedsQuotesMillion(benchmark::State& State) {
    const std::vector<std::string> names = {"CUSTOMER", "my_table",   "YEAR",  "SELECT",         "A1", "1ABC",
                                            "Order",    "T_\xC3\xA9", "WHERE", "PRICE_WITH_TAX", "ID", "\"x\""};
    for (auto _ : State) {
        int quoted = 0;
        for (int i = 0; i < 1000000; ++i)
            quoted += NeedsQuotes(names[static_cast<std::size_t>(i) % names.size()], i & 1);
        benchmark::DoNotOptimize(quoted);
    }
}
BENCHMARK(NeedsQuotesMillion)->Unit(benchmark::kMillisecond);

// 10,000 characters and a pattern of 20 wildcards that matches only at the end.
std::string LongText() {
    std::string text;
    for (int i = 0; text.size() < 10000; ++i) text += "abcdefghij"[i % 10];
    return text;
}

void LikeLongText(benchmark::State& State) {
    const std::string text = LongText() + "z";
    const std::string pattern = "%a%b%c%d%e%f%g%h%i%j%a%b%c%d%e%f%g%h%_%z";
    for (auto _ : State) benchmark::DoNotOptimize(LikeMatch(text, pattern));
}
BENCHMARK(LikeLongText)->Unit(benchmark::kMillisecond);

void LikeHostile(benchmark::State& State) {
    const std::string text(30, 'a');
    for (auto _ : State) benchmark::DoNotOptimize(LikeMatch(text, "%a%a%a%a%a%b"));
}
BENCHMARK(LikeHostile)->Unit(benchmark::kMicrosecond);

void WildcardLongText(benchmark::State& State) {
    const std::string text = LongText() + "z";
    const std::string pattern = "*a*b*c*d*e*f*g*h*i*j*a*b*c*d*e*f*g*h*?*z";
    for (auto _ : State) benchmark::DoNotOptimize(WildcardMatch(text, pattern));
}
BENCHMARK(WildcardLongText)->Unit(benchmark::kMillisecond);

void WildcardHostile(benchmark::State& State) {
    const std::string text(30, 'a');
    for (auto _ : State) benchmark::DoNotOptimize(WildcardMatch(text, "*a*a*a*a*a*b"));
}
BENCHMARK(WildcardHostile)->Unit(benchmark::kMicrosecond);

// About Bytes of SELECT: a long select list with sub-selects, strings and comments, then a long WHERE clause.
std::string Statement(std::size_t Bytes) {
    std::string select = "SELECT T.ID";
    std::string where;
    for (int i = 0; select.size() + where.size() < Bytes; ++i) {
        const std::string n = std::to_string(i);
        select += ", T.C" + n + " /* column " + n + " */, 'it''s WHERE " + n + "' AS L" + n;
        if (i % 10 == 0) select += ", (SELECT MAX(U.V) FROM U WHERE U.K = T.C" + n + ") AS S" + n;
        where += (where.empty() ? "" : " AND ") + std::string("T.C") + n + " <> 'x' -- note\n";
    }
    return select + "\r\nFROM T\r\nWHERE " + where + "ORDER BY T.ID";
}

void WhereAndCondition(benchmark::State& State) {
    const std::string sql = Statement(static_cast<std::size_t>(State.range(0)) << 10);
    for (auto _ : State) {
        TSQLParser parser(sql);
        const int main = parser.MainWhereIndex();
        benchmark::DoNotOptimize(parser.WhereClause(main));
        parser.AndCondition("T.ID > 0");
        benchmark::DoNotOptimize(parser.Text().size());
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(sql.size()));
}
BENCHMARK(WhereAndCondition)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void ReplaceAllTenMegabytes(benchmark::State& State) {
    std::string text;
    text.reserve(10 << 20);
    const std::string filler(95, '.');
    while (text.size() < (10u << 20)) text += "OLD_X" + filler; // 100 bytes a hit: about 105,000 hits
    for (auto _ : State) benchmark::DoNotOptimize(ReplaceAll(text, "OLD_X", "NEW_VALUE"));
}
BENCHMARK(ReplaceAllTenMegabytes)->Unit(benchmark::kMillisecond);

void HashedObjStringList(benchmark::State& State) {
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i)
        texts.push_back("SELECT A, B, C FROM TABLE_" + std::to_string(i) + " WHERE ID = :ID ORDER BY A");
    for (auto _ : State) {
        TObjStringList list(nullptr, true);
        for (const std::string& t : texts) list.Add(t, nullptr);
        int found = 0;
        plat::Integer index = 0;
        for (int i = 0; i < 100000; ++i)
            found += list.Find(texts[static_cast<std::size_t>(i * 7919) % texts.size()], index);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(HashedObjStringList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

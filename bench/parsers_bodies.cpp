// TIbExParser over bodies: a generated script of n tables of 20 columns, n/2 procedures of 200 lines, n/2
// triggers and n/2 views joining 5 tables with a correlated subquery (n = 2,000 is the target size, about 10 MB),
// and the growth at 2n; one procedure naming many distinct columns; a view with subqueries nested to the limit;
// and the complexity probes that reach bodies: nested "(" in COMPUTED BY, BEGIN, subqueries, UNION and NOT.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ParseBench.h"
#include "parsers/IbExParser.h"

using namespace varenta;

namespace {

// Every case goes through vbench::ParseScript, and TParser defaults to TIbExParser, so every case
// except BodiesRaw parses bodies.
template <class TParser = TIbExParser> void Parse(benchmark::State& State, const std::string& Text) {
    vbench::ParseScript<TParser>(State, Text);
}

std::string Table(int I) {
    return "T" + std::to_string(I);
}

// The procedures and triggers sit between SET TERM ^ and SET TERM ; ^, so their bodies end at "^";
// the tables before and the views after end at ";".
std::string BodiesScript(int Tables) {
    std::string s = "SET SQL DIALECT 3;\n";
    for (int t = 0; t < Tables; ++t) {
        s += "CREATE TABLE " + Table(t) + " (ID INTEGER NOT NULL";
        for (int c = 1; c < 20; ++c) s += ", C" + std::to_string(c) + " INTEGER";
        s += ");\n";
    }
    s += "SET TERM ^ ;\n";
    // Builds a five-table FROM clause aliased A to E, with each table number taken modulo Tables
    // so that it wraps: Tables = 200 and First = 198 give T198 A, then T199 B, T0 C, T1 D and T2
    // E, each joined ON alias.ID = A.Ck.
    auto five = [&](int First) {
        std::string from = Table(First % Tables) + " A";
        for (int k = 1; k < 5; ++k) {
            // For k = 1 to 4, 'A' + k gives the aliases B to E.
            const std::string alias(1, static_cast<char>('A' + k));
            from +=
                " JOIN " + Table((First + k) % Tables) + " " + alias + " ON " + alias + ".ID = A.C" + std::to_string(k);
        }
        return from;
    };
    const int others = Tables / 2;
    for (int p = 0; p < others; ++p) {
        s += "CREATE PROCEDURE P" + std::to_string(p) +
             " (X INTEGER) RETURNS (Y INTEGER, Z INTEGER) AS\n"
             "  DECLARE VARIABLE K INTEGER;\nBEGIN\n";
        // 19 blocks of 10 lines.
        for (int b = 0; b < 19; ++b) {
            // Spreads the tables over the procedures: p = 2 and b = 0 give t = 14, so block b of
            // procedure p starts its join at T(t mod Tables).
            const int t = p * 7 + b;
            // Each block loops over the join, then inserts into one table, updates the next, and
            // executes P((p + 1) mod others), so the procedures call each other in a ring that
            // ends at P0.
            s += "  FOR SELECT A.C1, B.C2, C.C3\n      FROM " + five(t) +
                 "\n      WHERE A.ID > :X AND E.C9 < 10\n"
                 "      INTO :Y, :Z, :K DO\n  BEGIN\n"
                 "    INSERT INTO " +
                 Table(t % Tables) +
                 " (ID, C1, C2) VALUES (:Y, :Z, :K);\n"
                 "    UPDATE " +
                 Table((t + 1) % Tables) +
                 " SET C3 = C4 + 1 WHERE ID = :Y;\n"
                 "    EXECUTE PROCEDURE P" +
                 std::to_string((p + 1) % others) +
                 " :Y RETURNING_VALUES :Y, :Z;\n"
                 "  END\n";
        }
        s += "END^\n";
    }
    // One trigger on each of the first n/2 tables, TR r on T r.
    for (int r = 0; r < others; ++r)
        s += "CREATE TRIGGER TR" + std::to_string(r) + " FOR " + Table(r) +
             " BEFORE INSERT OR UPDATE AS\nBEGIN\n  NEW.C1 = OLD.C2 + 1;\n  IF (NEW.C3 IS NULL) THEN NEW.C3 = "
             "0;\nEND^\n";
    s += "SET TERM ; ^\n";
    // Each view starts its join at table 3v and adds a scalar subquery on T((v + 9) mod n),
    // correlated through Q.ID = A.ID.
    for (int v = 0; v < others; ++v)
        s += "CREATE VIEW V" + std::to_string(v) + " AS SELECT A.ID, B.C5, (SELECT MAX(C6) FROM " +
             Table((v + 9) % Tables) + " Q WHERE Q.ID = A.ID) FROM " + five(v * 3) + " WHERE C.C7 = 1;\n";
    return s;
}

// Only the last script is kept in the statics, so a new table count rebuilds it, and the returned
// reference changes with that rebuild.
const std::string& BodiesText(int Tables) {
    static std::string text;
    static int made = -1;
    if (made != Tables) {
        text = BodiesScript(Tables);
        made = Tables;
    }
    return text;
}

void Bodies(benchmark::State& State) {
    Parse(State, BodiesText(static_cast<int>(State.range(0))));
}

// The same script read by the statement parser alone, bodies kept raw: what the statements cost without bodies.
void BodiesRaw(benchmark::State& State) {
    Parse<TIbParser>(State, BodiesText(static_cast<int>(State.range(0))));
}

// One procedure naming n distinct columns of 50 tables.
void ManyColumns(benchmark::State& State) {
    // With 5,000, each of the 50 tables gets ID plus C0 to C99, and one SELECT per table names all
    // of them.
    const int perTable = static_cast<int>(State.range(0)) / 50;
    // SET TERM ^ comes first, so the tables end at "^" like the procedure body that follows.
    std::string s = "SET TERM ^ ;\n";
    for (int t = 0; t < 50; ++t) {
        s += "CREATE TABLE " + Table(t) + " (ID INTEGER";
        for (int c = 0; c < perTable; ++c) s += ", C" + std::to_string(c) + " INTEGER";
        s += ")^\n";
    }
    s += "CREATE PROCEDURE P RETURNS (X INTEGER) AS\nBEGIN\n";
    for (int t = 0; t < 50; ++t) {
        s += "  SELECT ID";
        for (int c = 0; c < perTable; ++c) s += " + C" + std::to_string(c);
        s += " FROM " + Table(t) + " INTO :X;\n";
    }
    s += "END^\n";
    Parse(State, s);
}

// Subqueries nested n deep in a view's select list; 8 is the limit.
void NestedSelectList(benchmark::State& State) {
    // With n = 2 the list is (SELECT (SELECT A FROM T) FROM T), and the outer query adds one more
    // FROM T.
    std::string s = "CREATE TABLE T (A INTEGER);\nCREATE VIEW V AS SELECT ";
    for (int i = 0; i < State.range(0); ++i) s += "(SELECT ";
    s += "A FROM T";
    for (int i = 0; i < State.range(0); ++i) s += ") FROM T";
    Parse(State, s + ";\n");
}

// Concatenates N copies of Text; an N of zero or less gives an empty string.
std::string Repeated(std::int64_t N, const std::string& Text) {
    std::string s;
    for (std::int64_t i = 0; i < N; ++i) s += Text;
    return s;
}

// With n = 2 the column is COMPUTED BY ((A)).
void NestedParentheses(benchmark::State& State) {
    Parse(State, "CREATE TABLE T (A INTEGER, B COMPUTED BY " + Repeated(State.range(0), "(") + "A" +
                     Repeated(State.range(0), ")") + ");\n");
}

// n BEGINs around a single EXIT, closed by n ENDs, and the whole procedure ends at "^" under SET
// TERM.
void NestedBlocks(benchmark::State& State) {
    Parse(State, "SET TERM ^ ;\nCREATE PROCEDURE P AS " + Repeated(State.range(0), "BEGIN ") + "EXIT; " +
                     Repeated(State.range(0), "END ") + "^\n");
}

// Each EXISTS opens one parenthesis, and the n ")" after A = 1 close them all.
void NestedSubqueries(benchmark::State& State) {
    Parse(State, "CREATE TABLE T (A INTEGER);\nCREATE VIEW V AS SELECT A FROM T WHERE " +
                     Repeated(State.range(0), "EXISTS (SELECT A FROM T WHERE ") + "A = 1" +
                     Repeated(State.range(0), ")") + ";\n");
}

// n UNION branches after the first SELECT, so n + 1 selects in all.
void Unions(benchmark::State& State) {
    Parse(State, "CREATE TABLE T (A INTEGER);\nCREATE VIEW V AS SELECT A FROM T" +
                     Repeated(State.range(0), " UNION SELECT A FROM T") + ";\n");
}

// The n NOTs all stack on the one comparison A = 1.
void Nots(benchmark::State& State) {
    Parse(State, "CREATE TABLE T (A INTEGER);\nCREATE VIEW V AS SELECT A FROM T WHERE " +
                     Repeated(State.range(0), "NOT ") + "A = 1;\n");
}

} // namespace

// The whole script runs once per size, and 4,000 is twice the 2,000 target, which gives the
// growth.
BENCHMARK(Bodies)->Arg(200)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BodiesRaw)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ManyColumns)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedSelectList)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedParentheses)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);
BENCHMARK(NestedBlocks)->Arg(60)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(NestedSubqueries)->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(Unions)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);
BENCHMARK(Nots)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

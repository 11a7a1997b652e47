// The type changes Firebird 3 performs, asked of the server: Fb3ClassifyTypeChange refuses exactly what the server
// refuses, for columns and for domains, and of the changes it lets through the ones it calls ChangesValues lose a
// stored value at the end of the source type's range while the others keep every value. A comparison writes the
// change only for the pairs it calls Write.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/compare/Fb3Types.h"
#include "engine/model/TblData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/FieldOfType.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;

namespace {

// A column type as DDL writes it, with a value at each end of its range as SQL literals (none for blobs, which
// never change type). For exact numerics the ends are those of the storage, which the server does not narrow to
// the declared precision.
struct ColumnType {
    std::string text;
    std::string low;
    std::string high;
};

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

const std::vector<ColumnType>& Types() {
    static const std::vector<ColumnType> types = [] {
        std::vector<ColumnType> t = {
            {"SMALLINT", "-32768", "32767"},
            {"INTEGER", "-2147483648", "2147483647"},
            {"BIGINT", "-9223372036854775808", "9223372036854775807"},
            {"FLOAT", "-3.4e38", "3.4e38"},
            {"DOUBLE PRECISION", "-1.7976931348623157e308", "1.7976931348623157e308"},
            {"NUMERIC(4,0)", "-32768", "32767"},
            {"NUMERIC(4,1)", "-3276.8", "3276.7"},
            {"NUMERIC(4,2)", "-327.68", "327.67"},
            {"NUMERIC(5,2)", "-21474836.48", "21474836.47"},
            {"NUMERIC(9,0)", "-2147483648", "2147483647"},
            {"NUMERIC(9,2)", "-21474836.48", "21474836.47"},
            {"NUMERIC(10,2)", "-92233720368547758.08", "92233720368547758.07"},
            {"NUMERIC(18,0)", "-9223372036854775808", "9223372036854775807"},
            {"NUMERIC(18,2)", "-92233720368547758.08", "92233720368547758.07"},
            {"NUMERIC(18,4)", "-922337203685477.5808", "922337203685477.5807"},
            {"DECIMAL(4,0)", "-2147483648", "2147483647"},
            {"DECIMAL(4,1)", "-214748364.8", "214748364.7"},
            {"DECIMAL(9,2)", "-21474836.48", "21474836.47"},
            {"DECIMAL(18,2)", "-92233720368547758.08", "92233720368547758.07"},
            {"DATE", "'0001-01-01'", "'9999-12-31'"},
            {"TIME", "'00:00:00.0000'", "'23:59:59.9999'"},
            {"TIMESTAMP", "'0001-01-01 00:00:00.0001'", "'9999-12-31 23:59:59.9999'"},
            {"BOOLEAN", "FALSE", "TRUE"},
            {"BLOB", "", ""},
            {"BLOB SUB_TYPE 1", "", ""},
        };
        // Lengths on both sides of the shortest text each other type converts into, filled to the last
        // character, in two-byte and in one-byte characters.
        for (const char* kind : {"CHAR", "VARCHAR"}) {
            for (int n : {5, 6, 7, 10, 11, 12, 13, 14, 15, 19, 20, 21, 23, 24, 25, 30}) {
                t.push_back({std::string(kind) + "(" + std::to_string(n) + ")", "'" + Repeat("\xC3\xA9", n) + "'",
                             "'" + std::string(n, 'x') + "'"});
            }
        }
        return t;
    }();
    return types;
}

int TypeCount() {
    return static_cast<int>(Types().size());
}

// The field descriptions of Types(); the DDL is their TypeText, as the engine writes it.
const TFldData& Field(int type) {
    static const std::vector<std::unique_ptr<TFldData>> fields = [] {
        std::vector<std::unique_ptr<TFldData>> f;
        for (const ColumnType& t : Types()) f.push_back(vtest::FieldOfType(nullptr, t.text));
        return f;
    }();
    return *fields[type];
}

std::string Ddl(int type) {
    return Field(type).TypeText();
}

std::string PairName(int from, int to) {
    return std::to_string(from) + "_" + std::to_string(to);
}

std::string PairText(int from, int to) {
    return Types()[from].text + " -> " + Types()[to].text;
}

TFb3TypeChange Classify(int from, int to) {
    return Fb3ClassifyTypeChange(Field(from), Field(to));
}

const char* Name(TFb3TypeChange c) {
    switch (c) {
    case TFb3TypeChange::Write:
        return "Write";
    case TFb3TypeChange::Refused:
        return "Refused";
    case TFb3TypeChange::ChangesValues:
        return "ChangesValues";
    }
    return "?";
}

// What the server did with one statement.
struct Outcome {
    bool seen = false;   // isql echoed it: it ran
    bool failed = false; // "Statement failed"
    std::string error;   // the message lines that follow it
    std::string value;   // the value of the column V that it selected
};

std::string RTrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// Runs Statements (one line each, all different) through isql-fb without -bail, so that each one runs whatever
// the others do; isql echoes each statement and writes its errors (-m) and rows after it, which ties every
// outcome to its statement. Prefix runs first (SET LIST ON).
std::vector<Outcome> RunEach(const std::string& db, const std::vector<std::string>& statements,
                             const std::string& prefix, std::string& failure) {
    std::map<std::string, std::size_t> index;
    std::string script = prefix;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        index[statements[i]] = i;
        script += statements[i] + "\n";
    }
    const auto r = vtest::RunProcess({"isql-fb", "-q", "-e", "-m", "-user", "SYSDBA", "-ch", "UTF8", db}, script,
                                     std::chrono::milliseconds(240'000));
    if (r.timedOut) failure += "isql-fb timed out: " + r.err + "\n";

    std::vector<Outcome> outcomes(statements.size());
    Outcome* current = nullptr;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (const auto it = index.find(line); it != index.end()) {
            current = &outcomes[it->second];
            current->seen = true;
        } else if (current == nullptr) {
            continue;
        } else if (line.rfind("Statement failed", 0) == 0) {
            current->failed = true;
        } else if (current->failed && !line.empty()) {
            current->error += line + "\n";
        } else if (line.rfind("V ", 0) == 0) {
            const auto at = line.find_first_not_of(' ', 1);
            current->value = at == std::string::npos ? "" : RTrim(line.substr(at));
        }
    }
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (!outcomes[i].seen) {
            failure += "isql-fb did not run: " + statements[i] + "\n" + r.err;
            break;
        }
    }
    return outcomes;
}

// An empty database for thousands of DDL statements, each committed on its own. Writes are not forced to
// disk: a test database needs no crash safety, and a sync per commit makes the run several times slower
// (without gfix the run is only slower).
std::string ScratchDatabase(const std::string& name, const std::string& ddl) {
    auto& sandbox = vtest::FirebirdSandbox::Get();
    const std::string db = sandbox.CreateDatabase(name);
    vtest::RunProcess({"gfix", "-write", "async", "-user", "SYSDBA", db}, "", std::chrono::milliseconds(60'000));
    const auto r = sandbox.RunIsql(db, ddl + "\nCOMMIT;\n", {.timeout = std::chrono::milliseconds(240'000)});
    if (r.exitCode != 0) throw std::runtime_error("cannot build " + name + ": " + r.out + r.err);
    return db;
}

// The server's answers for every pair of Types(), asked once per process: an empty table per pair, a domain per
// pair, each changed to the pair's target type by its own statement.
struct ServerMatrix {
    std::string failure;         // why the server could not be asked
    std::vector<Outcome> column; // by From * TypeCount() + To
    std::vector<Outcome> domain;
};

const ServerMatrix& Matrix() {
    static const ServerMatrix m = [] {
        ServerMatrix r;
        const int n = TypeCount();
        std::string ddl = "SET AUTODDL OFF;\n";
        std::vector<std::string> columns;
        std::vector<std::string> domains;
        for (int f = 0; f < n; ++f) {
            for (int t = 0; t < n; ++t) {
                const std::string pair = PairName(f, t);
                ddl += "CREATE TABLE M" + pair + " (F " + Ddl(f) + ");\n";
                ddl += "CREATE DOMAIN D" + pair + " AS " + Ddl(f) + ";\n";
                columns.push_back("ALTER TABLE M" + pair + " ALTER COLUMN F TYPE " + Ddl(t) + ";");
                domains.push_back("ALTER DOMAIN D" + pair + " TYPE " + Ddl(t) + ";");
            }
        }
        try {
            const std::string db = ScratchDatabase("matrix.fdb", ddl);
            r.column = RunEach(db, columns, "", r.failure);
            r.domain = RunEach(db, domains, "", r.failure);
        } catch (const std::exception& e) {
            r.failure += e.what();
        }
        return r;
    }();
    return m;
}

// Whether the server refused with a refusal of the change, not with an error in the statement.
bool RefusedTheChange(const Outcome& o) {
    return o.failed && o.error.find("unsuccessful metadata update") != std::string::npos;
}

void ExpectRefusedExactlyAsTheServer(const std::vector<Outcome>& outcomes) {
    const int n = TypeCount();
    std::string wrong;
    int mismatches = 0;
    int refused = 0;
    for (int f = 0; f < n; ++f) {
        for (int t = 0; t < n; ++t) {
            const Outcome& o = outcomes[f * n + t];
            if (o.failed && !RefusedTheChange(o)) {
                ADD_FAILURE() << PairText(f, t) << ": not a refusal of the change:\n" << o.error;
                continue;
            }
            refused += o.failed ? 1 : 0;
            const TFb3TypeChange c = Classify(f, t);
            if ((c == TFb3TypeChange::Refused) != o.failed && ++mismatches <= 40) {
                wrong += PairText(f, t) + ": " + Name(c) + ", the server " +
                         (o.failed ? "refused: " + o.error : std::string("accepted")) + "\n";
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << wrong;
    // Both answers occur often: the run asked the server, not an empty or broken script.
    EXPECT_GT(refused, n * n / 4);
    EXPECT_LT(refused, n * n * 3 / 4);
}

TEST(ConversionMatrix, RefusedExactlyWhenTheServerRefusesTheColumnChange) {
    VTEST_REQUIRE_FIREBIRD();
    const ServerMatrix& m = Matrix();
    ASSERT_EQ(m.failure, "");
    ExpectRefusedExactlyAsTheServer(m.column);
}

TEST(ConversionMatrix, RefusedExactlyWhenTheServerRefusesTheDomainChange) {
    VTEST_REQUIRE_FIREBIRD();
    const ServerMatrix& m = Matrix();
    ASSERT_EQ(m.failure, "");
    ExpectRefusedExactlyAsTheServer(m.domain);
}

// ---------------------------------------------------------------------------------------------------------
// Stored values across the changes the server accepts.

bool IsDecimal(const std::string& s) {
    std::size_t i = s.rfind('-', 0) == 0 ? 1 : 0;
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return false;
    if (i == s.size()) return true;
    if (s[i] != '.') return false;
    for (++i; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

std::string WithoutTrailingZeros(std::string s) {
    if (s.find('.') == std::string::npos) return s;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

bool ParseNumber(const std::string& s, long double& value) {
    if (s.empty()) return false;
    char* end = nullptr;
    value = std::strtold(s.c_str(), &end);
    return *end == '\0';
}

// Whether After, read from the changed column, is the value Before was: the same text once trailing blanks
// and decimal zeros go, a DATE's day at midnight, or, where FLOAT holds one side, the same number to FLOAT's
// seven digits (a decimal fraction has no exact binary form).
bool SameValue(const std::string& before, const std::string& after, bool floatSide) {
    const std::string b = RTrim(before);
    const std::string a = RTrim(after);
    if (a == b || a == b + " 00:00:00.0000") return true;
    if (IsDecimal(a) && IsDecimal(b) && WithoutTrailingZeros(a) == WithoutTrailingZeros(b)) return true;
    long double x = 0;
    long double y = 0;
    if (floatSide && ParseNumber(a, x) && ParseNumber(b, y)) {
        return std::fabs(x - y) <= 1e-7L * std::fmax(std::fabs(x), std::fabs(y));
    }
    return false;
}

// The pairs the server accepted on empty tables, each on a table of its own holding the source type's two
// end values, read before and after the change.
struct ValueRun {
    std::string failure;
    std::vector<std::pair<int, int>> pairs;
    std::vector<Outcome> alter;
    std::vector<Outcome> before; // two rows per pair
    std::vector<Outcome> after;
};

const ValueRun& Values() {
    static const ValueRun v = [] {
        ValueRun r;
        const ServerMatrix& m = Matrix();
        r.failure = m.failure;
        if (!r.failure.empty()) return r;
        const int n = TypeCount();
        std::string tables = "SET AUTODDL OFF;\n";
        std::string rows;
        std::vector<std::string> selects;
        std::vector<std::string> alters;
        for (int f = 0; f < n; ++f) {
            if (Types()[f].low.empty()) continue;
            for (int t = 0; t < n; ++t) {
                if (m.column[f * n + t].failed) continue;
                r.pairs.emplace_back(f, t);
                const std::string table = "V" + PairName(f, t);
                tables += "CREATE TABLE " + table + " (K INTEGER, F " + Ddl(f) + ");\n";
                rows += "INSERT INTO " + table + " VALUES (1, " + Types()[f].low + ");\n";
                rows += "INSERT INTO " + table + " VALUES (2, " + Types()[f].high + ");\n";
                selects.push_back("SELECT F AS V FROM " + table + " WHERE K = 1;");
                selects.push_back("SELECT F AS V FROM " + table + " WHERE K = 2;");
                alters.push_back("ALTER TABLE " + table + " ALTER COLUMN F TYPE " + Ddl(t) + ";");
            }
        }
        try {
            const std::string db = ScratchDatabase("values.fdb", tables + "COMMIT;\n" + rows);
            // Separate runs: every read after the changes starts from the changed metadata.
            r.before = RunEach(db, selects, "SET LIST ON;\n", r.failure);
            r.alter = RunEach(db, alters, "", r.failure);
            r.after = RunEach(db, selects, "SET LIST ON;\n", r.failure);
        } catch (const std::exception& e) {
            r.failure += e.what();
        }
        return r;
    }();
    return v;
}

TEST(ConversionMatrix, ChangesValuesPairsReadAnEndValueChangedOrNotAtAll) {
    VTEST_REQUIRE_FIREBIRD();
    const ValueRun& v = Values();
    ASSERT_EQ(v.failure, "");
    int checked = 0;
    for (std::size_t i = 0; i < v.pairs.size(); ++i) {
        const auto [f, t] = v.pairs[i];
        if (Classify(f, t) != TFb3TypeChange::ChangesValues) continue;
        ++checked;
        ASSERT_FALSE(v.alter[i].failed) << PairText(f, t) << ": " << v.alter[i].error;
        bool changed = false;
        std::string seen;
        for (std::size_t row = 2 * i; row < 2 * i + 2; ++row) {
            ASSERT_FALSE(v.before[row].failed) << PairText(f, t) << ": " << v.before[row].error;
            const Outcome& after = v.after[row];
            changed = changed || after.failed || !SameValue(v.before[row].value, after.value, false);
            seen += v.before[row].value + " reads " + (after.failed ? after.error : after.value) + "\n";
        }
        EXPECT_TRUE(changed) << PairText(f, t) << ":\n" << seen;
    }
    // SMALLINT, INTEGER and BIGINT into scales they cannot hold, fewer decimals, TIMESTAMP to DATE and TIME.
    EXPECT_GT(checked, 40);
}

TEST(ConversionMatrix, WritePairsKeepEveryValue) {
    VTEST_REQUIRE_FIREBIRD();
    const ValueRun& v = Values();
    ASSERT_EQ(v.failure, "");
    int checked = 0;
    for (std::size_t i = 0; i < v.pairs.size(); ++i) {
        const auto [f, t] = v.pairs[i];
        if (Classify(f, t) != TFb3TypeChange::Write) continue;
        ++checked;
        ASSERT_FALSE(v.alter[i].failed) << PairText(f, t) << ": " << v.alter[i].error;
        const bool floatSide = Field(f).FieldType == ftcFloat || Field(t).FieldType == ftcFloat;
        for (std::size_t row = 2 * i; row < 2 * i + 2; ++row) {
            ASSERT_FALSE(v.before[row].failed) << PairText(f, t) << ": " << v.before[row].error;
            const Outcome& after = v.after[row];
            EXPECT_FALSE(after.failed) << PairText(f, t) << ": " << v.before[row].value << ": " << after.error;
            if (!after.failed) {
                EXPECT_TRUE(SameValue(v.before[row].value, after.value, floatSide))
                    << PairText(f, t) << ": " << v.before[row].value << " reads " << after.value;
            }
        }
    }
    EXPECT_GT(checked, 500);
}

// ---------------------------------------------------------------------------------------------------------
// What the comparison writes for each pair.

// The statements and comments a Firebird 3 comparison writes for one table whose column F has the type From in
// the target and To in the master, each with the warnings that point at it.
struct Written {
    std::vector<std::string> statements;
    std::vector<std::string> comments;
    std::vector<std::string> warned; // texts of the statements and comments some warning points at
};

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

Written CompareOneColumn(int from, int to) {
    vtest::ComparisonRig rig;
    rig.tool.CompareObjects = {coTable};
    rig.tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    for (auto [objs, type] : {std::pair{&rig.M(), to}, std::pair{&rig.T(), from}}) {
        auto table = std::make_unique<TTblData>(objs);
        table->ObjName = "T";
        TFldData* field = table->AddField("F");
        const auto typed = vtest::FieldOfType(objs, Types()[type].text);
        field->FieldType = typed->FieldType;
        field->Length = typed->Length;
        field->Precision = typed->Precision;
        field->Scale = typed->Scale;
        field->SubType = typed->SubType;
        objs->Tbl.AddObject("T", table.release());
    }
    rig.tool.CompareDatabases();
    Written w;
    TCustomSQLExec& list = rig.List();
    for (plat::Integer i = 0; i < list.StatementsCount(); ++i) {
        const TStatement* st = list.Statements(i);
        const std::string text = WithoutLineEnd(st->Text());
        if (st->Typ == stStatement) w.statements.push_back(text);
        if (st->Typ == stComment && !text.empty()) w.comments.push_back(text);
    }
    for (plat::Integer i = 0; i < rig.tool.WrnScript().Count(); ++i)
        if (auto* st = dynamic_cast<TStatement*>(rig.tool.WrnScript().Objects(i)))
            w.warned.push_back(WithoutLineEnd(st->Text()));
    return w;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}

// Why a change that is not written is not: a blob on either side, a shorter text, or the pair itself.
std::string NotSupportedReason(int from, int to) {
    const TFldData& f = Field(from);
    const TFldData& t = Field(to);
    if (f.FieldType == ftcBlob || t.FieldType == ftcBlob) return "BLOB-datatype conversion not supported:";
    if (IsCharTypeCode(f.FieldType) && IsCharTypeCode(t.FieldType) && t.Length < f.Length)
        return "String-length truncation not supported:";
    return Ddl(from) + " -> " + Ddl(to) + " conversion not supported:";
}

TEST(ConversionMatrix, TheComparisonWritesTheTypeChangeExactlyForWritePairs) {
    const int n = TypeCount();
    int written = 0;
    int shown = 0;
    for (int f = 0; f < n; ++f) {
        for (int t = 0; t < n; ++t) {
            if (Ddl(f) == Ddl(t)) continue;
            SCOPED_TRACE(PairText(f, t) + " (" + Name(Classify(f, t)) + ")");
            const Written w = CompareOneColumn(f, t);
            const std::string alter = "ALTER TABLE T ALTER COLUMN F TYPE " + Ddl(t);
            const std::string comment = "/* " + NotSupportedReason(f, t) + "\r\n" + alter + " */";
            if (Classify(f, t) == TFb3TypeChange::Write) {
                ++written;
                EXPECT_EQ(w.statements, std::vector<std::string>{alter});
                EXPECT_FALSE(Contains(w.comments, comment));
                EXPECT_TRUE(Contains(w.warned, alter));
            } else {
                ++shown;
                EXPECT_EQ(w.statements, std::vector<std::string>{});
                EXPECT_TRUE(Contains(w.comments, comment));
                EXPECT_TRUE(Contains(w.warned, comment));
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Both kinds occur often: the pairs reached the type steps.
    EXPECT_GT(written, 500);
    EXPECT_GT(shown, 500);
}

} // namespace

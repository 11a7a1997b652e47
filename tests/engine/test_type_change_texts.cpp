// The texts a domain alteration and a column alteration write, pinned for a matrix of type pairs and a list of
// attribute differences on the server versions whose forms differ: every statement with its codes and
// terminator, every warning with the statement it points at. The expected texts live in
// golden/type_changes.txt (its shape: golden/README.md); VARENTA_UPDATE_GOLDEN=1 writes that file from the engine
// as it is instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/FieldOfType.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace varenta {
namespace {

const std::string GoldenPath = std::string(VARENTA_ENGINE_TESTS_DIR) + "/golden/type_changes.txt";

void SetType(TFldData& F, const std::string& Type) {
    vtest::AssignFieldType(F, Type);
    F.FieldSize = vtest::StorageSize(F);
}

// How the comparison is run: the server version decides between the system-table, the DDL and the Firebird 3
// forms; the dialect and the database type gate some of them.
struct Setting {
    const char* Name;
    TIBSQLServerVersionType Version;
    plat::Integer Dialect = 3;
    TDatabaseType Type = dbInterBase;
};

const std::vector<Setting> MainSettings = {
    {"IB5", st_InterBase_5x},
    {"FB2", st_FireBird_2x},
    {"FB3", st_FireBird_3x},
};
const std::vector<Setting> ExtraSettings = {
    {"FB15", st_FireBird_15},
    {"IB5 dialect 1", st_InterBase_5x, 1},
    {"FB2 dialect 1", st_FireBird_2x, 1},
    {"FB3 SQL Anywhere", st_FireBird_3x, 3, dbSQLAnywhere},
};

// The names statements address: plain ones, and ones that need quotes and carry a quote of their own.
struct Names {
    std::string Domain, Table, Field;
};
const Names Plain = {"D", "T", "F"};
const Names Odd = {"d'q", "t x", "f'y"};

// One difference between a master M and a target T of the same name; Tweak changes the attributes after the
// types are set.
struct Variant {
    std::string Name;
    std::string Master, Target;
    std::function<void(TFldData& M, TFldData& T)> Tweak;
    Names Named = Plain;
    bool CharsetCompare = true;
    // A primary key on the target column (for a domain: on a target column of the domain).
    bool Keyed = false;
};

const std::vector<std::string>& MatrixTypes() {
    static const std::vector<std::string> types = {
        "SMALLINT",     "INTEGER",     "BIGINT",      "FLOAT",     "DOUBLE PRECISION", "NUMERIC(9,2)", "NUMERIC(18,2)",
        "DECIMAL(9,2)", "DATE",        "TIME",        "TIMESTAMP", "BOOLEAN",          "CHAR(5)",      "CHAR(10)",
        "VARCHAR(5)",   "VARCHAR(10)", "VARCHAR(20)", "BLOB",      "BLOB SUB_TYPE 1",
    };
    return types;
}

void CharSets(TFldData& M, TFldData& T, const std::string& Master, const std::string& Target) {
    M.CharSet = Master;
    T.CharSet = Target;
}

std::vector<Variant> AttributeVariants() {
    using F = TFldData&;
    std::vector<Variant> v = {
        {"charset differs", "VARCHAR(10)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "WIN1252", "UTF8"); }},
        {"charset from none", "VARCHAR(10)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "", "UTF8"); }},
        {"charset NONE named", "VARCHAR(10)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "NONE", "UTF8"); }},
        {"charset to none", "VARCHAR(10)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "WIN1252", ""); }},
        {"charset from NONE named", "VARCHAR(10)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "WIN1252", "NONE"); }},
        {"empty against NONE", "VARCHAR(10)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "", "NONE"); }},
        {"charset case only", "VARCHAR(10)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "utf8", "UTF8"); }},
        {"charset and longer", "VARCHAR(20)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "WIN1252", "UTF8"); }},
        {"charset and shorter", "VARCHAR(5)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "WIN1252", "UTF8"); }},
        {"charset and type", "INTEGER", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "", "UTF8"); }},
        {"number to text in a set", "VARCHAR(12)", "INTEGER", [](F M, F T) { CharSets(M, T, "UTF8", ""); }},
        {"date to text with a collation", "CHAR(10)", "DATE",
         [](F M, F T) {
             CharSets(M, T, "WIN1251", "");
             M.Collation = "PXW_CYRL";
         }},
        {"charset on CHAR to VARCHAR", "VARCHAR(10)", "CHAR(10)", [](F M, F T) { CharSets(M, T, "WIN1252", "UTF8"); }},
        {"same charset, longer", "VARCHAR(20)", "VARCHAR(10)", [](F M, F T) { CharSets(M, T, "WIN1252", "WIN1252"); }},
        {"collation differs", "VARCHAR(10)", "VARCHAR(10)",
         [](F M, F T) {
             CharSets(M, T, "WIN1252", "WIN1252");
             M.Collation = "PXW_INTL";
         }},
        {"collation kept, longer", "VARCHAR(20)", "VARCHAR(10)",
         [](F M, F T) {
             CharSets(M, T, "WIN1252", "WIN1252");
             M.Collation = T.Collation = "PXW_INTL";
         }},
        {"blob segment", "BLOB", "BLOB",
         [](F M, F T) {
             M.SegmentSize = 100;
             T.SegmentSize = 80;
         }},
        {"blob sub-type and segment", "BLOB SUB_TYPE 1", "BLOB",
         [](F M, F T) {
             M.SegmentSize = 100;
             T.SegmentSize = 80;
         }},
        {"blob charset", "BLOB SUB_TYPE 1", "BLOB SUB_TYPE 1", [](F M, F T) { CharSets(M, T, "WIN1252", "UTF8"); }},
        {"blob to text and segment", "VARCHAR(10)", "BLOB", [](F, F T) { T.SegmentSize = 80; }},
        {"not null", "INTEGER", "INTEGER", [](F M, F) { M.Nullable = false; }},
        {"nullable", "INTEGER", "INTEGER", [](F, F T) { T.Nullable = false; }},
        {"type and not null", "BIGINT", "INTEGER", [](F M, F) { M.Nullable = false; }},
        {"blob and not null", "BLOB SUB_TYPE 1", "BLOB", [](F M, F) { M.Nullable = false; }},
        {"default", "INTEGER", "INTEGER", [](F M, F) { M.DefaultValue = "5"; }},
        {"default dropped", "INTEGER", "INTEGER", [](F, F T) { T.DefaultValue = "5"; }},
        {"check", "INTEGER", "INTEGER", [](F M, F) { M.Check = " (VALUE > 0)"; }},
        {"everything at once", "VARCHAR(20)", "VARCHAR(10)",
         [](F M, F T) {
             CharSets(M, T, "WIN1252", "UTF8");
             M.Nullable = false;
             M.DefaultValue = "'x'";
         }},
        {"numeric precision", "NUMERIC(18,2)", "NUMERIC(9,2)", nullptr},
        {"numeric scale", "NUMERIC(9,3)", "NUMERIC(9,2)", nullptr},
        {"keyed type change", "BIGINT", "INTEGER", nullptr, Plain, true, true},
        {"keyed refused type change", "INTEGER", "VARCHAR(10)", nullptr, Plain, true, true},
        {"keyed number to text in a set", "VARCHAR(12)", "INTEGER", [](F M, F T) { CharSets(M, T, "UTF8", ""); }, Plain,
         true, true},
    };
    // The charset steps stay quiet unless asked to compare character sets.
    v.push_back({"charset not compared", "VARCHAR(10)", "VARCHAR(10)",
                 [](F M, F T) { CharSets(M, T, "WIN1252", "UTF8"); }, Plain, false});
    v.push_back({"charset and longer, not compared", "VARCHAR(20)", "VARCHAR(10)",
                 [](F M, F T) { CharSets(M, T, "WIN1252", "UTF8"); }, Plain, false});
    // The names as the statements and the warnings write them.
    const std::size_t plainCount = v.size();
    for (const char* name : {"charset differs", "charset from none", "charset to none", "number to text in a set",
                             "blob sub-type and segment", "not null", "default", "check", "everything at once"}) {
        for (std::size_t i = 0; i < plainCount; ++i) {
            if (v[i].Name != name) continue;
            Variant odd = v[i];
            odd.Name += ", odd names";
            odd.Named = Odd;
            v.push_back(odd);
        }
    }
    const std::vector<std::pair<std::string, std::string>> typePairs = {
        {"VARCHAR(20)", "VARCHAR(10)"}, {"VARCHAR(5)", "VARCHAR(10)"}, {"TIMESTAMP", "DATE"},
        {"DOUBLE PRECISION", "FLOAT"},  {"INTEGER", "SMALLINT"},       {"VARCHAR(12)", "INTEGER"},
        {"CHAR(12)", "VARCHAR(10)"},    {"BIGINT", "INTEGER"},         {"INTEGER", "VARCHAR(10)"},
    };
    for (const auto& [master, target] : typePairs) v.push_back({"type, odd names", master, target, nullptr, Odd});
    return v;
}

// A statement list as text: one line a statement with its codes, then the warnings with the index of the
// statement each points at. Line breaks inside texts are written as \r and \n.
std::string Escaped(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// The codes of a statement by their names in the code.
template <typename E, std::size_t N> const char* NameOf(E Code, const char* const (&Names)[N]) {
    const auto at = static_cast<std::size_t>(Code);
    return at < N ? Names[at] : "?";
}
const char* NameOf(EStatType Code) {
    static const char* const names[] = {"stConnect",   "stStatement", "stSet",     "st_Commit",    "stComment",
                                        "stProcedure", "stTrigger",   "StCharSet", "stDescription"};
    static_assert(std::size(names) == static_cast<std::size_t>(stDescription) + 1);
    return NameOf(Code, names);
}
const char* NameOf(EDBObject Code) {
    static const char* const names[] = {"dboUnknown",   "dboTable", "dboProcedure", "dboTrigger", "dboFunction",
                                        "dboException", "dboIndex", "dboDomain",    "dboView",    "dboGenerator",
                                        "dboField",     "dboParam", "dboDatabase",  "dboPKey",    "dboFKey",
                                        "dboUnique",    "dboCheck", "dboRole",      "dboGrant"};
    static_assert(std::size(names) == static_cast<std::size_t>(dboGrant) + 1);
    return NameOf(Code, names);
}
const char* NameOf(EDbOperation Code) {
    static const char* const names[] = {"odbUnknown", "odbCreate",  "odbAlter",       "odbDrop",      "odbEmpty",
                                        "odbRestore", "odbUpdate",  "odbEmptyCreate", "odbEmptyDrop", "odbSet",
                                        "odbCommit",  "odbComment", "odbDescription"};
    static_assert(std::size(names) == static_cast<std::size_t>(odbDescription) + 1);
    return NameOf(Code, names);
}

std::string Dump(vtest::ComparisonRig& Rig, const std::vector<std::string>& Errors) {
    std::ostringstream out;
    for (const std::string& error : Errors) out << "  error: " << Escaped(error) << "\n";
    TCustomSQLExec& list = Rig.List();
    // The script header stands before every case alike: the statements after SET AUTODDL ON count.
    plat::Integer first = 0;
    if (Rig.tool.DatabaseType == dbInterBase) {
        while (first < list.StatementsCount() && vtest::ComparisonRig::Text(list.Statements(first)) != "SET AUTODDL ON")
            ++first;
        ++first;
    }
    for (plat::Integer i = first; i < list.StatementsCount(); ++i) {
        const TStatement* st = list.Statements(i);
        out << "  " << (i - first) << " [" << NameOf(st->Typ) << " " << NameOf(st->ObjType) << " "
            << NameOf(st->Operation) << " " << st->ObjName << "|" << st->TblName << "|" << Escaped(st->Term) << "] "
            << Escaped(st->Text()) << "\n";
    }
    for (plat::Integer i = 0; i < Rig.tool.WrnScript().Count(); ++i) {
        auto* st = dynamic_cast<TStatement*>(Rig.tool.WrnScript().Objects(i));
        const plat::Integer at = st ? list.IndexOf(st) : -1;
        out << "  ! " << Escaped(Rig.tool.WrnScript().Strings(i)) << " -> "
            << (at < 0 ? std::string("none") : std::to_string(at - first)) << "\n";
    }
    return out.str();
}

void Prepare(vtest::ComparisonRig& Rig, const Setting& S, const Variant& V) {
    Rig.tool.DatabaseType = S.Type;
    Rig.tool.IBServerOptions().SetSQLServerVersion(S.Version);
    Rig.tool.IBServerOptions().FldCharsetCompare = V.CharsetCompare;
    Rig.M().SqlDialect = S.Dialect;
    Rig.T().SqlDialect = S.Dialect;
}

// A primary key on Table.Field of the target.
void AddKey(TObjs& Objs, const std::string& Table, const std::string& Field) {
    auto ctr = std::make_unique<TCtrData>(&Objs);
    ctr->Kind = ckPrimaryKey;
    ctr->ObjName = ctr->ConstraintName = "PK_T";
    ctr->TableName = Table;
    ctr->KeyFields.Add(Field);
    Objs.Ctr.AddObject("PK_T", ctr.release());
}

// A table of the variant's name with its one column, a primary key on it on the target.
TFldData* AddTable(TObjs& Objs, const Variant& V, bool Target) {
    TFldData* column = vtest::build::Table(Objs, V.Named.Table)->AddField(V.Named.Field);
    if (V.Keyed && Target) AddKey(Objs, V.Named.Table, V.Named.Field);
    return column;
}

// The comparison of the kinds Kinds, the typed field of each side made by Side; the dump of what it wrote.
std::string Compare(const Setting& S, const Variant& V, TCmpObjSetType Kinds,
                    const std::function<TFldData*(TObjs&, bool Target)>& Side) {
    vtest::ComparisonRig rig(S.Type);
    Prepare(rig, S, V);
    rig.tool.CompareObjects = Kinds;
    TFldData* master = Side(rig.M(), false);
    TFldData* target = Side(rig.T(), true);
    SetType(*master, V.Master);
    SetType(*target, V.Target);
    if (V.Tweak) V.Tweak(*master, *target);
    std::vector<std::string> errors;
    rig.tool.OnErrorMessage =
        TErrorMessageEvent::Function([&errors](plat::TObject*, const std::string& Text) { errors.push_back(Text); });
    rig.tool.CompareDatabases();
    return Dump(rig, errors);
}

std::string DomainCase(const Setting& S, const Variant& V) {
    return Compare(S, V, {coDomain}, [&](TObjs& Objs, bool Target) {
        auto dmn = std::make_unique<TDmnData>(&Objs);
        dmn->ObjName = V.Named.Domain;
        TDmnData* domain = dmn.get();
        Objs.Dmn.AddObject(V.Named.Domain, dmn.release());
        if (V.Keyed) {
            TFldData* column = AddTable(Objs, V, Target);
            column->FieldType = ftcDomain;
            column->DomainName = V.Named.Domain;
            column->DomainIndex = Objs.Dmn.IndexOf(V.Named.Domain);
            AddDependencyOnce(Objs.FindTable(V.Named.Table), domain, V.Named.Field);
        }
        return domain->FieldData.get();
    });
}

std::string ColumnCase(const Setting& S, const Variant& V) {
    return Compare(S, V, {coTable}, [&](TObjs& Objs, bool Target) { return AddTable(Objs, V, Target); });
}

// What a case that writes nothing leaves: the closing comment of the script alone.
const std::string NothingWritten = "  0 [stComment dboUnknown odbComment /*  */||] \n";

// The cases that write nothing, listed compactly: one line for each side, difference and master type, naming the
// target types.
struct Quiet {
    std::string Sides, Variant, Master;
    std::vector<std::string> Targets;
};

// Every case under every setting it runs in, grouped by setting: the cases that write something with their texts,
// domain and column side by side, then the ones that write nothing.
std::string AllCases() {
    std::vector<Variant> matrix;
    for (const std::string& master : MatrixTypes())
        for (const std::string& target : MatrixTypes()) matrix.push_back({"type", master, target, nullptr});
    const std::vector<Variant> attributes = AttributeVariants();
    std::ostringstream out;
    auto section = [&](const Setting& S, const std::vector<const std::vector<Variant>*>& Lists) {
        out << "# " << S.Name << "\n";
        std::vector<Quiet> quiet;
        for (const std::vector<Variant>* list : Lists) {
            for (const Variant& v : *list) {
                const std::string domain = DomainCase(S, v);
                const std::string column = ColumnCase(S, v);
                const std::string title = v.Name + " | " + v.Target + " -> " + v.Master;
                if (domain != NothingWritten) out << "= domain " << title << "\n" << domain;
                if (column != NothingWritten) out << "= column " << title << "\n" << column;
                const bool domainQuiet = domain == NothingWritten, columnQuiet = column == NothingWritten;
                if (!domainQuiet && !columnQuiet) continue;
                const std::string sides = domainQuiet && columnQuiet ? "domain and column"
                                          : domainQuiet              ? "domain"
                                                                     : "column";
                if (quiet.empty() || quiet.back().Sides != sides || quiet.back().Variant != v.Name ||
                    quiet.back().Master != v.Master)
                    quiet.push_back({sides, v.Name, v.Master, {}});
                quiet.back().Targets.push_back(v.Target);
            }
        }
        out << "- nothing written (" << S.Name << "):\n";
        for (const Quiet& q : quiet) {
            out << "  " << q.Sides << " | " << q.Variant << " | ";
            for (std::size_t i = 0; i < q.Targets.size(); ++i) out << (i ? "; " : "") << q.Targets[i];
            out << " -> " << q.Master << "\n";
        }
    };
    for (const Setting& s : MainSettings) section(s, {&matrix, &attributes});
    for (const Setting& s : ExtraSettings) section(s, {&attributes});
    return out.str();
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> out;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(TypeChangeTexts, DomainAndColumnAlterationsWriteThePinnedTexts) {
    const std::string actual = AllCases();
    if (const char* write = std::getenv("VARENTA_UPDATE_GOLDEN"); write && std::string(write) == "1") {
        std::ofstream(GoldenPath, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << GoldenPath;
    }
    std::ifstream in(GoldenPath, std::ios::binary);
    ASSERT_TRUE(in) << "no " << GoldenPath;
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (actual == expected) return;
    // The first case that differs, with its title.
    const std::vector<std::string> a = Lines(actual);
    const std::vector<std::string> e = Lines(expected);
    std::string setting, title;
    for (std::size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
        const std::string got = i < a.size() ? a[i] : "<end>";
        const std::string want = i < e.size() ? e[i] : "<end>";
        if (want.rfind("= ", 0) == 0 || want.rfind("- ", 0) == 0) title = want;
        if (want.rfind("# ", 0) == 0) setting = want;
        if (got != want)
            FAIL() << "line " << i + 1 << " in " << setting << ", case " << title << "\n  want: " << want
                   << "\n  got:  " << got;
    }
    FAIL() << "the texts differ in their line ends";
}

} // namespace
} // namespace varenta

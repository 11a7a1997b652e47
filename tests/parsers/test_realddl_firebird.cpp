// Real Firebird DDL that the reader was not shaped around, as the fixture "realddl" wrote it: the shipped
// employee.sql and the isql-fb -x extract of its database (first error and census pinned, goldens reviewed by
// hand), and the extract of fb3_kinds.sql, which must read without error and agree with the server's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <sstream>

#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"

#include "engine/model/DbObj.h"
#include "tests/parsers/ParseRig.h"
#include "tests/parsers/ServerRows.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

// A file the fixture "realddl" wrote; empty when it did not.
std::string RealDdlFile(const std::string& Name) {
    return vtest::ReadFile(std::string(VARENTA_REALDDL_OUT) + "/" + Name);
}

TEST(RealDdl, EmployeeSqlAsShipped) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string text = RealDdlFile("employee.sql");
    if (text.empty()) GTEST_SKIP() << "no employee.sql from the fixture (package firebird3.0-examples)";
    vtest::ParseRig rig(true, varenta::st_FireBird_3x);
    // Everything reads: its array columns, foreign keys and a column's own UNIQUE inside CREATE TABLE, CHAR alone.
    EXPECT_TRUE(rig.Run(text, "employee.sql"));
    EXPECT_EQ(rig.FirstError(), "no error");
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/employee_sql.census", rig.Census()), "");
}

TEST(RealDdl, ExtractOfTheEmployeeDatabase) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string text = RealDdlFile("employee_extract.sql");
    if (text.empty()) GTEST_SKIP() << "no extract from the fixture (package firebird3.0-examples)";
    const std::string version = RealDdlFile("isql_version.txt");
    ASSERT_NE(version.find("LI-V3.0.11.33637"), std::string::npos)
        << "the golden was made with isql-fb LI-V3.0.11.33637, this is: " << version;
    vtest::ParseRig rig(true, varenta::st_FireBird_3x);
    // Everything reads: typed computed columns, keyword names, the header, the two array columns.
    EXPECT_TRUE(rig.Run(text, "employee_extract.sql"));
    EXPECT_EQ(rig.FirstError(), "no error");
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/employee_extract.census", rig.Census()), "");
}

// The real scripts through the body parser: the same first error, no warning (every body reads, SHOW_LANGS's
// array element language_req[:i] too), and a census that differs only by body texts and the dependencies bodies
// add.
TEST(RealDdl, TheBodyParserReadsWhatTheStatementParserReads) {
    VTEST_REQUIRE_FIREBIRD();
    for (const char* name : {"employee.sql", "employee_extract.sql", "fb3_kinds_extract.sql"}) {
        const std::string text = RealDdlFile(name);
        if (text.empty()) continue;
        vtest::ParseRig statements(true, varenta::st_FireBird_3x);
        vtest::ParseRig bodies(true, varenta::st_FireBird_3x, vtest::Reader::Bodies);
        statements.Run(text, name);
        bodies.Run(text, name);
        EXPECT_EQ(bodies.Check(), std::vector<std::string>{}) << name;
        EXPECT_EQ(bodies.FirstError(), statements.FirstError()) << name;
        EXPECT_EQ(bodies.Warnings(), statements.Warnings()) << name;
        EXPECT_EQ(vtest::BodyParserAdditions(statements.Census(), bodies.Census()), std::vector<std::string>{}) << name;
    }
}

// The rows of the server's dependencies as the fixture wrote them.
std::vector<vtest::DependencyRow> ServerDependencies(const std::string& Name) {
    std::vector<vtest::DependencyRow> rows;
    std::istringstream in(RealDdlFile(Name));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            cells.push_back(line.substr(at, tab - at));
        cells.push_back(line.substr(at));
        if (cells.size() < 7) continue;
        vtest::DependencyRow row;
        row.dependent = cells[0];
        row.dependentType = std::stoi(cells[1]);
        row.dependedOn = cells[2];
        row.dependedOnType = std::stoi(cells[3]);
        row.field = cells[4];
        row.dependedOnIsView = cells[5] == "1";
        row.foreignKey = cells[6];
        rows.push_back(row);
    }
    return rows;
}

// The Firebird 3 bodies fixture: its extract reads without error, with the census its golden pins, and every
// dependency the server records for a body is an entry of the parsed model.
TEST(RealDdl, ExtractOfTheBodiesFixture) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string text = RealDdlFile("fb3_bodies_extract.sql");
    ASSERT_FALSE(text.empty()) << "the fixture realddl wrote no extract of fb3_bodies.sql";
    vtest::ParseRig rig(true, varenta::st_FireBird_3x, vtest::Reader::Bodies);
    EXPECT_TRUE(rig.Run(text, "fb3_bodies_extract.sql")) << rig.FirstError();
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/fb3_bodies_extract.census", rig.Census()), "");
    EXPECT_EQ(vtest::UnmatchedServerRows(rig.Objs(), ServerDependencies("fb3_bodies_dependencies.txt")),
              std::vector<std::string>{});
}

// The same for the Firebird 3 kinds fixture, whose bodies are small.
TEST(RealDdl, TheKindsExtractHoldsTheServersBodyDependencies) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string text = RealDdlFile("fb3_kinds_extract.sql");
    ASSERT_FALSE(text.empty());
    vtest::ParseRig rig(true, varenta::st_FireBird_3x, vtest::Reader::Bodies);
    EXPECT_TRUE(rig.Run(text, "fb3_kinds_extract.sql")) << rig.FirstError();
    EXPECT_EQ(vtest::UnmatchedServerRows(rig.Objs(), ServerDependencies("fb3_kinds_dependencies.txt")),
              std::vector<std::string>{});
}

} // namespace

namespace {

// A character set or collation as both sides compare it: the database's UTF8 and a set's own default collation
// need not be written.
std::string CharsetText(const std::string& CharSet, const std::string& Collation) {
    const std::string cs = CharSet == "UTF8" || CharSet == "-" ? "" : CharSet;
    const std::string coll = Collation == CharSet || Collation == "-" ? "" : Collation;
    return " cs=" + cs + " coll=" + coll;
}

// A typed domain, field or parameter: Head names it ("DOMAIN D", "FIELD T F", "PARAM P in 0 X").
std::string TypeText(const std::string& Head, int Type, int Length, int Precision, int Scale, int SubType, int Segment,
                     bool Nullable, const std::string& CharSet, const std::string& Collation,
                     const std::string& Default) {
    const bool text = Type == varenta::ftcChar || Type == varenta::ftcVarChar || Type == varenta::ftcCString;
    const bool exact = Type == varenta::ftcNumeric || Type == varenta::ftcDecimal;
    const bool blob = Type == varenta::ftcBlob;
    return Head + " type=" + std::to_string(Type) + " length=" + std::to_string(text ? Length : 0) +
           " precision=" + std::to_string(exact ? Precision : 0) + " scale=" + std::to_string(exact ? Scale : 0) +
           " subtype=" + std::to_string(blob ? SubType : 0) + " segment=" + std::to_string(blob ? Segment : 0) +
           " nullable=" + (Nullable ? "true" : "false") +
           (text || (blob && SubType == 1) ? CharsetText(CharSet, Collation) : std::string(" cs= coll=")) +
           " default=" + Default;
}

// The default as the reader keeps it: the server's source without its leading DEFAULT.
std::string DefaultOf(std::istream& Words) {
    std::string rest;
    std::getline(Words, rest);
    const std::size_t at = rest.find("DEFAULT ");
    return at == std::string::npos ? "" : rest.substr(at + 8);
}

// An oracle row of a typed object in the reader's terms: the server's type numbers as type codes, its negative
// scale. The row's first HeadWords words name the object; the columns of RDB$FIELDS follow.
std::string TypedLine(const std::string& Line, int HeadWords) {
    std::istringstream words(Line);
    std::string head, word;
    for (int i = 0; i < HeadWords && words >> word; ++i) head += (i ? " " : "") + word;
    std::string charset, collation;
    int type = 0, subType = 0, length = 0, precision = 0, scale = 0, segment = 0, nullFlag = 0;
    words >> type >> subType >> length >> precision >> scale >> segment >> nullFlag >> charset >> collation;
    const std::string def = DefaultOf(words);
    int code = 0;
    switch (type) {
    case 7:
        code = varenta::ftcSmallInt;
        break;
    case 8:
        code = varenta::ftcInteger;
        break;
    case 16:
        code = varenta::ftcBigInt;
        break;
    case 10:
        code = varenta::ftcFloat;
        break;
    case 27:
        code = varenta::ftcDoublePrecision;
        break;
    case 12:
        code = varenta::ftcDate;
        break;
    case 13:
        code = varenta::ftcTime;
        break;
    case 35:
        code = varenta::ftcTimeStamp;
        break;
    case 14:
        code = varenta::ftcChar;
        break;
    case 37:
        code = varenta::ftcVarChar;
        break;
    case 40:
        code = varenta::ftcCString;
        break;
    case 261:
        code = varenta::ftcBlob;
        break;
    case 23:
        code = varenta::ftcBoolean;
        break;
    default:
        break;
    }
    if ((type == 7 || type == 8 || type == 16) && subType == 1) code = varenta::ftcNumeric;
    if ((type == 7 || type == 8 || type == 16) && subType == 2) code = varenta::ftcDecimal;
    return TypeText(head, code, length, precision, -scale, subType, segment, nullFlag != 1, charset, collation, def);
}

// A field on a user domain: the domain and the field's own clauses.
std::string DomainFieldText(const std::string& Table, const std::string& Field, const std::string& Domain,
                            bool Nullable, const std::string& Collation, const std::string& Default) {
    return "DOMAINFIELD " + Table + " " + Field + " domain=" + Domain + " nullable=" + (Nullable ? "true" : "false") +
           " coll=" + (Collation == "-" ? "" : Collation) + " default=" + Default;
}

// Tables and views are one kind of granted object for the reader.
int GrantObjectType(int Type) {
    return Type == varenta::gtView ? 0 : Type;
}

// The privilege rows of the oracle grouped as the reader groups grants: object and grantee, privilege bits,
// grantee type and grant option.
std::string GroupPrivileges(const std::string& Oracle) {
    std::map<std::pair<std::string, std::string>, std::array<int, 4>> grants;
    std::istringstream in(Oracle);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("DOMAIN ", 0) == 0) {
            text += TypedLine(line, 2) + "\n";
            continue;
        }
        if (line.rfind("FIELD ", 0) == 0) {
            text += TypedLine(line, 3) + "\n";
            continue;
        }
        if (line.rfind("PARAM ", 0) == 0) {
            text += TypedLine(line, 5) + "\n";
            continue;
        }
        if (line.rfind("DOMAINFIELD ", 0) == 0) {
            std::istringstream words(line.substr(12));
            std::string table, field, domain, collation;
            int nullFlag = 0;
            words >> table >> field >> domain >> nullFlag >> collation;
            text += DomainFieldText(table, field, domain, nullFlag != 1, collation, DefaultOf(words)) + "\n";
            continue;
        }
        if (line.rfind("PRIVILEGE ", 0) != 0) {
            text += line + "\n";
            continue;
        }
        std::istringstream words(line.substr(10));
        std::string object, grantee, privilege;
        int type = 0, option = 0, objectType = 0;
        words >> object >> grantee >> type >> privilege >> option >> objectType;
        const std::string letters = "DXISUR";
        const std::size_t bit = letters.find(privilege);
        auto& g = grants[{object, grantee}];
        g[0] |= bit == std::string::npos ? 0 : 1 << bit;
        g[1] = type;
        g[2] = g[2] || option > 0;
        g[3] = GrantObjectType(objectType);
    }
    for (const auto& [key, g] : grants)
        text += "GRANT " + key.first + " " + key.second + " type=" + std::to_string(g[1]) +
                " bits=" + std::to_string(g[0]) + " option=" + std::to_string(g[2]) +
                " object=" + std::to_string(g[3]) + "\n";
    return text;
}

std::vector<std::string> SortedLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A typed field of the reader in the oracle's terms.
std::string ReaderTypeText(const std::string& Head, const varenta::TFldData& F) {
    return TypeText(Head, F.FieldType, F.Length, F.Precision, F.Scale, F.SubType, F.SegmentSize, F.Nullable,
                    F.CharSet.empty() ? "-" : F.CharSet, F.Collation.empty() ? "-" : F.Collation.str(), F.DefaultValue);
}

// "USING [DESC] INDEX name" as the oracle writes it: the index name, then " desc" for a descending index.
std::string UsingText(const std::string& Clause) {
    if (Clause.empty()) return {};
    std::string name = Clause.substr(Clause.rfind(' ') + 1);
    if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
    return name + (Clause.find(" DESC ") != std::string::npos ? " desc" : "");
}

// The same projection of the reader's structure.
std::vector<std::string> Projection(varenta::TObjs& Objs) {
    using namespace varenta;
    std::string text;
    for (plat::Integer i = 0; i < Objs.Tbl.Count(); ++i) {
        auto* t = Objs.Tbl.ObjectAs<TTblData>(i);
        text += "TABLE " + t->ObjName + ":";
        for (plat::Integer f = 0; f < t->FieldCount(); ++f) text += (f ? "," : "") + t->Field(f)->ObjName;
        text += "\n";
        for (plat::Integer f = 0; f < t->FieldCount(); ++f) {
            const TFldData& field = *t->Field(f);
            text += (field.FieldType == ftcDomain
                         ? DomainFieldText(t->ObjName, field.ObjName, field.DomainName, field.Nullable,
                                           field.Collation.empty() ? "-" : field.Collation.str(), field.DefaultValue)
                         : ReaderTypeText("FIELD " + t->ObjName + " " + field.ObjName, field)) +
                    "\n";
        }
    }
    for (plat::Integer i = 0; i < Objs.Viw.Count(); ++i) {
        auto* v = Objs.Viw.ObjectAs<TViwData>(i);
        text += "VIEW " + v->ObjName + ":";
        for (plat::Integer c = 0; c < v->ColumnCount(); ++c) text += (c ? "," : "") + v->Column(c)->ObjName;
        text += "\n";
    }
    for (plat::Integer i = 0; i < Objs.Prc.Count(); ++i) {
        auto* p = Objs.Prc.ObjectAs<TPrcData>(i);
        text += "PROCEDURE " + p->ObjName + "\n";
        for (plat::Integer n = 0; n < p->InParams.Count(); ++n)
            text += ReaderTypeText("PARAM " + p->ObjName + " in " + std::to_string(n) + " " + p->InParam(n)->ObjName,
                                   *p->InParam(n)) +
                    "\n";
        for (plat::Integer n = 0; n < p->OutParams.Count(); ++n)
            text += ReaderTypeText("PARAM " + p->ObjName + " out " + std::to_string(n) + " " + p->OutParam(n)->ObjName,
                                   *p->OutParam(n)) +
                    "\n";
    }
    for (plat::Integer i = 0; i < Objs.Trg.Count(); ++i) {
        auto* t = Objs.Trg.ObjectAs<TTrgData>(i);
        text += "TRIGGER " + t->ObjName + " " + t->RelationName + " type=" + std::to_string(t->TriggerType) +
                " position=" + std::to_string(t->Position) + " active=" + (t->Active ? "true" : "false") + "\n";
    }
    for (plat::Integer i = 0; i < Objs.Gnr.Count(); ++i) text += "GENERATOR " + Objs.Gnr[i] + "\n";
    for (plat::Integer i = 0; i < Objs.Exc.Count(); ++i)
        text += "EXCEPTION " + Objs.Exc[i] + " " + Objs.Exc.ObjectAs<TExcData>(i)->Message + "\n";
    for (plat::Integer i = 0; i < Objs.Rol.Count(); ++i) text += "ROLE " + Objs.Rol[i] + "\n";
    for (plat::Integer i = 0; i < Objs.Dmn.Count(); ++i) {
        text += ReaderTypeText("DOMAIN " + Objs.Dmn[i], *Objs.Dmn.ObjectAs<TDmnData>(i)->FieldData) + "\n";
    }
    const char* const rules[] = {"RESTRICT", "CASCADE", "SET DEFAULT", "SET NULL"};
    for (plat::Integer i = 0; i < Objs.Ctr.Count(); ++i) {
        auto* c = Objs.Ctr.ObjectAs<TCtrData>(i);
        if (c->Kind == ckCheck) {
            text += "CHECK " + c->TableName + " name=" + c->ConstraintName + "\n";
            continue;
        }
        text += std::string("KEY ") +
                (c->Kind == ckPrimaryKey ? "PRIMARY KEY"
                 : c->Kind == ckUnique   ? "UNIQUE"
                                         : "FOREIGN KEY") +
                " " + c->TableName + " (";
        for (plat::Integer k = 0; k < c->KeyFields.Count(); ++k) text += (k ? "," : "") + c->KeyFields[k];
        text += ")";
        if (c->Kind == ckForeignKey) {
            text += " -> " + c->RefTableName + " (";
            for (plat::Integer k = 0; k < c->RefFields.Count(); ++k) text += (k ? "," : "") + c->RefFields[k];
            text += std::string(") update=") + rules[c->OnUpdate] + " delete=" + rules[c->OnDelete];
        }
        text += " name=" + c->ConstraintName + " using=" + UsingText(c->IndexClause) + "\n";
    }
    for (plat::Integer i = 0; i < Objs.Gnt.Count(); ++i) {
        auto* g = Objs.Gnt.ObjectAs<TGntData>(i);
        text += "GRANT " + g->ObjectName + " " + g->Grantee + " type=" + std::to_string(g->GranteeType) +
                " bits=" + std::to_string(g->Privileges) + " option=" + std::to_string(g->GrantOption) +
                " object=" + std::to_string(GrantObjectType(g->ObjectType)) + "\n";
    }
    for (plat::Integer i = 0; i < Objs.Idx.Count(); ++i) {
        auto* x = Objs.Idx.ObjectAs<TIdxData>(i);
        text += "INDEX " + x->ObjName + " " + x->TableName + " unique=" + (x->Unique ? "true" : "false") +
                " desc=" + (x->Descending ? "true" : "false") + " ";
        if (!x->ComputedBy.empty()) text += "COMPUTED";
        for (plat::Integer s = 0; s < x->Segments.Count(); ++s) text += (s ? "," : "") + x->Segments[s];
        text += "\n";
    }
    return SortedLines(text);
}

TEST(RealDdl, ExtractOfTheFirebird3KindsMatchesTheServer) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string text = RealDdlFile("fb3_kinds_extract.sql");
    ASSERT_FALSE(text.empty()) << "the fixture realddl wrote no extract";
    vtest::ParseRig rig(true, varenta::st_FireBird_3x);
    EXPECT_TRUE(rig.Run(text, "fb3_kinds_extract.sql")) << rig.FirstError();
    EXPECT_EQ(rig.FirstError(), "no error");
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/fb3_kinds_extract.census", rig.Census()), "");

    const std::string oracle = RealDdlFile("fb3_kinds_oracle.txt");
    ASSERT_FALSE(oracle.empty());
    EXPECT_EQ(Projection(rig.Objs()), SortedLines(GroupPrivileges(oracle)));
}

} // namespace

namespace {

// The census as lines that stand alone: each line carries the keys of the entries it sits in ("Tbl / WORDS /
// Fields / KEY / Nullable=false"), without the places in the source, which two scripts never share.
std::vector<std::string> QualifiedCensus(const std::string& Census) {
    std::vector<std::string> lines;
    std::vector<std::pair<std::size_t, std::string>> open;
    std::istringstream in(Census);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        std::string text = line.substr(indent);
        if (text.rfind("Line=", 0) == 0 || text.rfind("Position=", 0) == 0 || text.rfind("source ", 0) == 0) continue;
        // A list's heading names it; its count shows in its entries.
        if (indent == 0 && text.find(' ') != std::string::npos && std::isdigit(static_cast<unsigned char>(text.back())))
            text = text.substr(0, text.find(' '));
        while (!open.empty() && open.back().first >= indent) open.pop_back();
        std::string qualified;
        for (const auto& [depth, key] : open) qualified += key + " / ";
        lines.push_back(qualified + text);
        open.emplace_back(indent, text);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines only in Left ("- ...") and only in Right ("+ ...").
std::vector<std::string> CensusDifferences(const std::string& Left, const std::string& Right) {
    const std::vector<std::string> left = QualifiedCensus(Left), right = QualifiedCensus(Right);
    std::vector<std::string> onlyLeft, onlyRight, result;
    std::set_difference(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(onlyLeft));
    std::set_difference(right.begin(), right.end(), left.begin(), left.end(), std::back_inserter(onlyRight));
    for (const std::string& l : onlyLeft) result.push_back("- " + l);
    for (const std::string& r : onlyRight) result.push_back("+ " + r);
    return result;
}

TEST(RealDdl, ExtractOfTheFirebird3KindsReadsAsTheirScript) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string extract = RealDdlFile("fb3_kinds_extract.sql");
    ASSERT_FALSE(extract.empty()) << "the fixture realddl wrote no extract";
    vtest::ParseRig fromExtract(true, varenta::st_FireBird_3x);
    EXPECT_TRUE(fromExtract.Run(extract, "fb3_kinds_extract.sql")) << fromExtract.FirstError();
    vtest::ParseRig fromScript(true, varenta::st_FireBird_3x);
    EXPECT_TRUE(fromScript.Run(vtest::ReadFile(vtest::ParserTestsDir() + "/realddl/fb3_kinds.sql"), "fb3_kinds.sql"))
        << fromScript.FirstError();
    // The reviewed differences, each with its reason.
    const std::vector<std::string> expected = {
        // The script has no header; the extract's names the database, its page size and its UTF8 default, which a
        // character column without a set of its own then carries.
        "- connection / DatabaseName=''",
        "- connection / DbCharSet=''",
        "- connection / PageSize=0",
        "+ Tbl / DEPT / Fields / CODE / CharSet='UTF8'",
        // The script's view has no column list; the extract writes one.
        "+ Viw / V_DEPT / Columns",
        "+ Viw / V_DEPT / Columns / CODE",
        "+ Viw / V_DEPT / Columns / CODE / ObjName='CODE'",
        "+ Viw / V_DEPT / Columns / CODE / TblName='V_DEPT'",
        "+ Viw / V_DEPT / Columns / ID",
        "+ Viw / V_DEPT / Columns / ID / ObjName='ID'",
        "+ Viw / V_DEPT / Columns / ID / TblName='V_DEPT'",
        "+ connection / DatabaseName='<db>'",
        "+ connection / DbCharSet='UTF8'",
        "+ connection / PageSize=8192",
    };
    EXPECT_EQ(CensusDifferences(fromScript.Census(), fromExtract.Census()), expected);
}

TEST(RealDdl, ExtractOfTheFormsFixtureReadsAsTheFixture) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string extract = RealDdlFile("fb3_forms_extract.sql");
    ASSERT_FALSE(extract.empty()) << "the fixture realddl wrote no extract";
    vtest::ParseRig fromExtract(true, varenta::st_FireBird_3x);
    EXPECT_TRUE(fromExtract.Run(extract, "fb3_forms_extract.sql")) << fromExtract.FirstError();
    EXPECT_EQ(fromExtract.Check(), std::vector<std::string>{});
    vtest::ParseRig fromFixture(true, varenta::st_FireBird_3x);
    EXPECT_TRUE(fromFixture.Run(vtest::ReadFile(vtest::ParserTestsDir() + "/realddl/fb3_forms.sql"), "fb3_forms.sql"))
        << fromFixture.FirstError();
    EXPECT_EQ(fromFixture.Check(), std::vector<std::string>{});

    // The reviewed differences, each with its reason.
    const std::vector<std::string> expected = {
        // The extract writes a generator's start value, not the value SET GENERATOR gave it.
        "- Gnr / G_BIG / Value=9223372036854775000",
        "- Gnr / G_NEG / Value=-42",
        // The harness writes <db> for the database path of the extract.
        "- connection / DatabaseName='fb3_forms.fdb'",
        // A key declared with its column names the column without recording it as a field of the key; the
        // extract declares the key after the columns.
        "+ Ctr / ALTER TABLE ACTIVE ADD PRIMARY KEY (ID) / KeyFields / ID / ObjName='ID'",
        "+ Ctr / ALTER TABLE ACTIVE ADD PRIMARY KEY (ID) / UseOf FIELD ID",
        // The extract declares every computed column with the type the server gave it.
        "+ Tbl / MEASURE / Fields / NEXT_QTY / ComputedTyped=true",
        "+ Tbl / MEASURE / Fields / NEXT_QTY / FieldType=2",
        "+ connection / DatabaseName='<db>'",
    };
    EXPECT_EQ(CensusDifferences(fromFixture.Census(), fromExtract.Census()), expected);
}

// A fixture's creation script, as the fixture realddl made it: isql-fb runs it without an error into an empty
// database, which then differs from the fixture's own only where the model holds nothing; read back, it compares
// equal with the fixture.
struct CreationCase {
    const char* name;
    // The source is a file the fixture wrote (an extract), not one of realddl/.
    bool extract;
    // The fingerprint records that differ, each for a reason given where the case is listed.
    std::vector<std::string> differing;
};

// The name alone: gtest would otherwise print the bytes of the case, padding included, which nothing set.
void PrintTo(const CreationCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class RealDdlCreation : public ::testing::TestWithParam<CreationCase> {};

TEST_P(RealDdlCreation, CreationScriptRebuildsTheFixturesDatabase) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string name = GetParam().name;
    const std::string create = RealDdlFile(name + "_create.sql");
    ASSERT_FALSE(create.empty()) << "the fixture realddl wrote no creation script for " << name;
    EXPECT_EQ(RealDdlFile(name + "_create_run.txt"), "exit 0\n");

    std::vector<std::string> differing;
    for (const vtest::FingerprintDifference& d :
         vtest::DiffFingerprints(vtest::SplitFingerprint(RealDdlFile(name + "_fingerprint.txt")),
                                 vtest::SplitFingerprint(RealDdlFile(name + "_create_fingerprint.txt"))))
        differing.push_back(d.identity);
    EXPECT_EQ(differing, GetParam().differing);

    vtest::ScriptPair pair;
    pair.Tool.IBServerOptions().FldCharsetCompare = true;
    const std::string source = GetParam().extract
                                   ? RealDdlFile(name + ".sql")
                                   : vtest::ReadFile(vtest::ParserTestsDir() + "/realddl/" + name + ".sql");
    ASSERT_TRUE(pair.Read(source, create)) << (pair.Errors.empty() ? "" : pair.Errors.front());
    bool changes = true;
    const std::string update = pair.Compare(changes);
    EXPECT_FALSE(changes) << update;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealDdlCreation,
    ::testing::Values(CreationCase{"fb3_kinds", false, {}},
                      // Firebird's employee database, read from its extract.
                      CreationCase{"employee_extract", true, {}},
                      // Descriptions only: the engine writes none for the column of a view.
                      CreationCase{"fb3_forms", false, {"COLUMN V_WORDS.TYPE"}},
                      // Domain-typed parameters, arrays, temporary tables, commented checks, from the extract.
                      CreationCase{"fb3_objects_extract", true, {}}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The creation script written for Firebird 2 as the target server, so that descriptions come as DESCRIBE, reads
// back into a structure that compares equal with the one read from the source. Sources with names Firebird 3
// takes unquoted are read as for Firebird 3.
struct InMemoryCase {
    const char* name;
    // The source is a file the fixture wrote (an extract or a filtered copy), not one of realddl/.
    bool written;
    varenta::TIBSQLServerVersionType reader;
    // The source has descriptions, which the creation script writes as DESCRIBE.
    bool described = false;
};

void PrintTo(const InMemoryCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class RealDdlInMemory : public ::testing::TestWithParam<InMemoryCase> {};

TEST_P(RealDdlInMemory, TheCreationScriptReadsBackEqual) {
    const InMemoryCase& c = GetParam();
    const std::string name = c.name;
    if (c.written) VTEST_REQUIRE_FIREBIRD();
    const std::string text =
        c.written ? RealDdlFile(name + ".sql") : vtest::ReadFile(vtest::ParserTestsDir() + "/realddl/" + name + ".sql");
    ASSERT_FALSE(text.empty()) << "no " << name << ".sql";
    vtest::ParseRig rig(true, c.reader, vtest::Reader::Bodies);
    ASSERT_TRUE(rig.Run(text, name + ".sql")) << rig.FirstError();
    rig.Tool.IBServerOptions().SetSQLServerVersion(varenta::st_FireBird_2x);
    const std::string creation = rig.CreationScript();
    EXPECT_EQ(creation.find("\nDESCRIBE ") != std::string::npos, c.described) << creation;
    vtest::ScriptPair pair(c.reader);
    ASSERT_TRUE(pair.Read(text, creation)) << (pair.Errors.empty() ? "" : pair.Errors.front()) << creation;
    bool changes = true;
    const std::string update = pair.Compare(changes);
    EXPECT_FALSE(changes) << update;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealDdlInMemory,
                         ::testing::Values(InMemoryCase{"fb3_kinds", false, varenta::st_FireBird_2x},
                                           InMemoryCase{"fb3_kinds_extract", true, varenta::st_FireBird_2x},
                                           InMemoryCase{"fb3_bodies", false, varenta::st_FireBird_2x},
                                           InMemoryCase{"fb3_bodies_extract", true, varenta::st_FireBird_2x},
                                           InMemoryCase{"fb3_forms", false, varenta::st_FireBird_3x, true},
                                           InMemoryCase{"fb3_forms_extract", true, varenta::st_FireBird_3x, true},
                                           InMemoryCase{"employee_extract", true, varenta::st_FireBird_2x},
                                           InMemoryCase{"fb3_objects", false, varenta::st_FireBird_3x},
                                           InMemoryCase{"fb3_objects_extract", true, varenta::st_FireBird_3x}),
                         [](const ::testing::TestParamInfo<InMemoryCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

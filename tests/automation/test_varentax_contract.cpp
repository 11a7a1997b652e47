// The control library's contract: the dump generated from its description and the tables of the built
// libvarentax.so, both equal to the reviewed golden; and the facts hosts bind to, checked one by one.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "automation/tlbgen/Tables.h"
#include "kt/ComPtr.h"
#include "ktcom/ktcom.h"
#include "ktcom/typeinfo.h"
#include "tests/support/Golden.h"

namespace {

// Path of the built library, taken from the build's KT_VARENTAX definition; SetUp loads it afresh
// for every test.
const std::string kLibrary = KT_VARENTAX;
// The reviewed golden dump that both printed forms of the tables must match.
const std::string kGolden = std::string(KT_GOLDEN_DIR) + "/varentax.dump";

// Reads the whole file as bytes. A path that can't be opened gives an empty string, which then
// fails the golden comparison instead of throwing.
std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns a GUID into narrow text so it can be compared with the braced literals in the rows below.
// Each UTF-16 unit is cut to one char. A failed conversion gives "?", which matches no row.
std::string GuidText(const GUID& g) {
    BSTR b = nullptr;
    if (FAILED(ktStringFromGUID(g, &b))) return "?";
    std::string s;
    for (UINT i = 0; i < ktSysStringLen(b); ++i) s += static_cast<char>(b[i]);
    ktSysFreeString(b);
    return s;
}

// Each test loads the library and reads its attribute block, which describes every type. TearDown
// releases the block and the ComPtr releases the library.
class VarentaxContract : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT in SetUp stops the test body from running against a null library or a null
        // attribute block.
        ASSERT_EQ(ktLoadTypeLib(kLibrary.c_str(), lib.Receive()), S_OK);
        ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    }
    void TearDown() override {
        // attr stays null when GetLibAttr failed, so the release is skipped in that case.
        if (attr) lib->ReleaseTLibAttr(attr);
    }
    // Looks a type up by exact name, in library order. It returns null when there is none, so
    // callers ASSERT_NE before they dereference.
    const ktTypeDesc* Type(const std::string& Name) const {
        for (std::int32_t i = 0; i < attr->TypeCount; ++i)
            if (Name == attr->Types[i].Name) return &attr->Types[i];
        return nullptr;
    }
    // The DISPIDs of a type's own members, by name (a property's get and put share one).
    std::map<std::string, DISPID> Ids(const std::string& Name) const {
        // A missing type gives an empty map, so a later at() throws and fails the test instead of
        // crashing. A name seen twice keeps its last Id.
        std::map<std::string, DISPID> ids;
        const ktTypeDesc* t = Type(Name);
        if (!t) return ids;
        for (std::int32_t i = 0; i < t->MemberCount; ++i) ids[t->Members[i].Name] = t->Members[i].Id;
        return ids;
    }

    kt::ComPtr<ITypeLib> lib;
    TLIBATTR* attr = nullptr;
};

// Two checks: the dump file written at build time, and a fresh dump of the tables just loaded.
// Both must equal the golden, and CompareGolden's text is empty when they match.
TEST_F(VarentaxContract, GeneratedAndBuiltTablesPrintAsTheGolden) {
    EXPECT_EQ(vtest::CompareGolden(kGolden, ReadFile(KT_VARENTAX_DUMP)), "");
    EXPECT_EQ(vtest::CompareGolden(kGolden, kt::idl::DumpTypeLib(*attr)), "");
}

TEST_F(VarentaxContract, LibraryAndTypeCounts) {
    EXPECT_EQ(GuidText(attr->LibId), "{1D86D179-CEF2-4ED1-9E92-00EC88F04729}");
    EXPECT_STREQ(attr->Name, "varentax");
    EXPECT_EQ(attr->Major, 2);
    EXPECT_EQ(attr->Minor, 2);
    EXPECT_EQ(attr->Lcid, 0x409u);
    // Counts types by kind: 8 enums, 26 interfaces, 6 dispinterfaces and 7 coclasses. 26 + 6 = 32,
    // which is the number of rows in the interface test.
    std::map<int, int> kinds;
    for (std::int32_t i = 0; i < attr->TypeCount; ++i) ++kinds[attr->Types[i].Kind];
    EXPECT_EQ(kinds[TKIND_ENUM], 8);
    EXPECT_EQ(kinds[TKIND_INTERFACE], 26);
    EXPECT_EQ(kinds[TKIND_DISPATCH], 6);
    EXPECT_EQ(kinds[TKIND_COCLASS], 7);
    for (std::int32_t i = 0; i < attr->TypeCount; ++i) {
        const ktTypeDesc& t = attr->Types[i];
        if (t.Kind != TKIND_INTERFACE) continue;
        // The value is masked with all three flags and compared with all three, so every interface
        // must carry each one. Other flags are allowed. Streaming the name tells which type
        // failed.
        EXPECT_EQ(t.Flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE),
                  TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE)
            << t.Name;
    }
}

TEST_F(VarentaxContract, EveryInterfaceWithItsGuidAndBase) {
    struct Row {
        const char* Name;
        const char* Guid;
        const char* Base; // "" for IDispatch; "-" for a dispinterface
    };
    // Rows are listed in the library's own order, dual interfaces and dispinterfaces together.
    const Row rows[] = {
        {"IktReadonlyStrings", "{6CCA8B20-8B60-4BE2-B413-587007E1988D}", ""},
        {"ICustomObjs", "{EC0F06D4-EDA6-4ADE-840E-69535DEF86FA}", ""},
        {"IDbObj", "{95E32D4B-08A3-44F3-A2F8-051D92AD62F0}", ""},
        {"IObjs", "{5627BDD5-F0DD-4CE6-9156-0D94AE412658}", "ICustomObjs"},
        {"IStatement", "{83E22342-9744-40AA-96B3-359A5F378B5C}", ""},
        {"ICustomSQLExec", "{0C5F0DF7-B544-4432-A2D7-F50AD78552E4}", ""},
        {"ICustomDBStructure", "{35E25803-BE74-470E-B20B-68B7F2E020A9}", ""},
        {"IIBServerOptions", "{51EEF0F7-E529-4660-81CF-2B8E755D66A1}", ""},
        {"ICustomVarenta", "{B67B8BB6-A899-4A1B-9F18-F971059A0E82}", ""},
        {"IVarenta", "{48C06181-F8D1-45B8-9C81-A0D28A7DF849}", "ICustomVarenta"},
        {"IVarentaControl", "{7B165B37-93DB-4264-B12E-49769B115E82}", "IVarenta"},
        {"IVarentaEvents", "{68309936-8DB9-4E1F-B3BE-AFAB4008CF32}", "-"},
        {"IDBStructure", "{132D6130-1177-47B9-80F8-24811FDF6313}", "ICustomDBStructure"},
        {"IDBStructureControl", "{C200055F-DF6C-4115-8264-33F8FB4FC960}", "IDBStructure"},
        {"ICustomExtract", "{29CDBFC5-2B2C-478F-AC79-E795C015FA69}", ""},
        {"IIBDBCustomExtract", "{63E9F847-5D6E-42ED-BDB3-2729040D62BA}", "ICustomExtract"},
        {"IIBDBExtract", "{7D1E3C4A-5C33-476C-845D-1507A89396D6}", "IIBDBCustomExtract"},
        {"IIBDBExtractControl", "{C9F368A2-920B-4DEB-8048-C00629231BAA}", "IIBDBExtract"},
        {"IIBDBExtractEvents", "{DFB3C51F-9BD6-41DB-8252-AB7E1BE8D2E9}", "-"},
        {"IIBScriptExtract", "{F7193A27-E004-4440-AD25-242A782C0303}", "ICustomExtract"},
        {"IIBScriptExtractControl", "{B20FB1DC-DB42-4488-A5C6-CD0ED8467FAF}", "IIBScriptExtract"},
        {"IIBScriptExtractEvents", "{1E5F0A08-DBCB-4AD2-B218-901BB6722E34}", "-"},
        {"ISAWScriptExtract", "{2D1584E6-926D-45C0-97C6-417E361F38B0}", "ICustomExtract"},
        {"ISAWScriptExtractControl", "{3239AAA5-2949-4299-B0CF-261190ADF61E}", "ISAWScriptExtract"},
        {"ISAWScriptExtractEvents", "{BE9E939C-FF3D-491A-B503-D6DDBCFAAE05}", "-"},
        {"IMySQLScriptExtract", "{9644EB76-EAEC-484F-B1F3-E307A1B5B395}", "ICustomExtract"},
        {"IMySQLScriptExtractControl", "{72DABED5-0DAD-4E7A-98B2-E12AAAE7E20D}", "IMySQLScriptExtract"},
        {"IMySQLScriptExtractEvents", "{756BA2BE-6626-4DF4-8CA6-D4A6DF050072}", "-"},
        {"ISQLExec", "{0A651099-0B4A-4330-9A0A-D4088712C7DD}", "ICustomSQLExec"},
        {"IIBSQLExec", "{60A27EDC-5EBB-4626-9E8E-D1EC92C86B1D}", "ISQLExec"},
        {"IIBSQLExecControl", "{9EE5FAE0-5DE8-4BE7-B175-A5A787ADC7CA}", "IIBSQLExec"},
        {"IIBSQLExecEvents", "{E2B3A55F-0550-4193-A21E-B3F78B75E4F8}", "-"},
    };
    // In the library's order.
    std::vector<std::string> order;
    // Collects the interface and dispatch types in library order, so the position of each type is
    // checked as well as its presence.
    for (std::int32_t i = 0; i < attr->TypeCount; ++i)
        if (attr->Types[i].Kind == TKIND_INTERFACE || attr->Types[i].Kind == TKIND_DISPATCH)
            order.push_back(attr->Types[i].Name);
    // ASSERT on the count keeps order[i] in range in the loop below.
    ASSERT_EQ(order.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(order[i], r.Name);
        const ktTypeDesc* t = Type(r.Name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(GuidText(t->Guid), r.Guid);
        // A "-" row must be a dispinterface, and its base is not checked. Any other row must be an
        // interface whose Base name matches. A null Base reads as "", the value the
        // IDispatch-based rows expect.
        if (std::string(r.Base) == "-") {
            EXPECT_EQ(t->Kind, TKIND_DISPATCH);
        } else {
            EXPECT_EQ(t->Kind, TKIND_INTERFACE);
            EXPECT_STREQ(t->Base ? t->Base->Name : "", r.Base);
        }
    }
}

// The Default and Source fields are compared by name. An empty Source means the coclass has no
// event interface, as for DBStructure.
TEST_F(VarentaxContract, CoclassesWithDefaultInterfaceAndEventSource) {
    struct Row {
        const char* Name;
        const char* Guid;
        const char* Default;
        const char* Source;
    };
    const Row rows[] = {
        {"Varenta", "{D4023F5C-19E9-44BB-8602-6B6134720362}", "IVarentaControl", "IVarentaEvents"},
        {"DBStructure", "{D62B9098-1949-441E-A5EE-8CB8AF0FF679}", "IDBStructureControl", ""},
        {"IBDBExtract", "{24E0CD64-A8DE-4BE4-9706-4CFC89D212C9}", "IIBDBExtractControl", "IIBDBExtractEvents"},
        {"IBScriptExtract", "{078A6E43-3BDB-414C-87CE-78FF76381534}", "IIBScriptExtractControl",
         "IIBScriptExtractEvents"},
        {"SAWScriptExtract", "{2FF37FEC-C732-4941-B991-DF30616CD94E}", "ISAWScriptExtractControl",
         "ISAWScriptExtractEvents"},
        {"MySQLScriptExtract", "{DAA475CA-F91D-4069-9609-5149EDB218DD}", "IMySQLScriptExtractControl",
         "IMySQLScriptExtractEvents"},
        {"IBSQLExec", "{36D77FC4-BB3B-4BC1-B5AB-0121D924E781}", "IIBSQLExecControl", "IIBSQLExecEvents"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        const ktTypeDesc* t = Type(r.Name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Kind, TKIND_COCLASS);
        EXPECT_EQ(GuidText(t->Guid), r.Guid);
        EXPECT_STREQ(t->Default ? t->Default->Name : "", r.Default);
        EXPECT_STREQ(t->Source ? t->Source->Name : "", r.Source);
    }
}

TEST_F(VarentaxContract, EnumerationValues) {
    const ktTypeDesc* set = Type("ECmpObjSetType");
    ASSERT_NE(set, nullptr);
    // ECmpObjSetType holds 16 flag values, and the i-th is 1 << i. For example coTable at index 4
    // is 16 and coDescription at index 15 is 32768.
    ASSERT_EQ(set->ValueCount, 16);
    const char* kinds[] = {"coDomain",     "coFunction", "coGenerator", "coException",  "coTable", "coView",
                           "coProcedure",  "coTrigger",  "coIndex",     "coRole",       "coGrant", "coPrimaryKey",
                           "coForeignKey", "coUnique",   "coCheck",     "coDescription"};
    for (std::int32_t i = 0; i < 16; ++i) {
        EXPECT_STREQ(set->Values[i].Name, kinds[i]);
        EXPECT_EQ(set->Values[i].Value, 1 << i) << kinds[i];
    }
    // The version enumeration must number its ten values 0 to 9 in order. Only the last two names
    // are pinned.
    const ktTypeDesc* version = Type("EIBSQLServerVersionType");
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(version->ValueCount, 10);
    for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(version->Values[i].Value, i);
    EXPECT_STREQ(version->Values[9].Name, "st_FireBird_3x");
    EXPECT_STREQ(version->Values[8].Name, "st_InterBase_8x");
}

TEST_F(VarentaxContract, StableDispids) {
    // Item must hold DISPID 0, and no member of the string list may use 2.
    const auto strings = Ids("IktReadonlyStrings");
    EXPECT_EQ(strings.at("Item"), 0);
    for (const auto& [name, id] : strings) EXPECT_NE(id, 2) << name;

    // IObjs looks up 60-69, after the 37 members of ICustomObjs.
    const ktTypeDesc* objs = Type("ICustomObjs");
    ASSERT_NE(objs, nullptr);
    // ICustomObjs's own members must have 37 distinct ids, the largest being 37. IObjs's ten
    // lookups then take 60 to 69 in the listed order; Indices is at index 7, so it gets 67.
    std::set<DISPID> custom;
    for (std::int32_t i = 0; i < objs->MemberCount; ++i) custom.insert(objs->Members[i].Id);
    EXPECT_EQ(custom.size(), 37u);
    EXPECT_EQ(*custom.rbegin(), 37);
    const auto lookups = Ids("IObjs");
    const char* names[] = {"Domains",     "Tables",     "Views",   "Procedures", "Triggers",
                           "TableFields", "Generators", "Indices", "Exceptions", "Functions"};
    // Ids counts only IObjs's own members, so IObjs must declare exactly these ten.
    ASSERT_EQ(lookups.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lookups.at(names[i]), 60 + i) << names[i];

    // at() throws when a name is missing, and gtest reports that as a failure of this test.
    EXPECT_EQ(Ids("IVarenta").at("CompareDatabases"), 30);
    EXPECT_EQ(Ids("IIBDBCustomExtract").at("ConnectToDatabase"), 30);
    EXPECT_EQ(Ids("IIBDBCustomExtract").at("DisconnectFromDatabase"), 31);
    EXPECT_EQ(Ids("IDBStructure").at("CompareRole"), 20);
    EXPECT_EQ(Ids("ISQLExec").at("DescriptionSQL"), 40);
}

TEST_F(VarentaxContract, ExecutorEvents) {
    const ktTypeDesc* events = Type("IIBSQLExecEvents");
    ASSERT_NE(events, nullptr);
    // Comparing the whole map means the executor has exactly these six events. Id 6 is not used.
    std::map<std::string, DISPID> expected = {{"OnAfterStatementExecute", 1}, {"OnBeforeStatementExecute", 2},
                                              {"OnErrorMessage", 3},          {"OnLogNextLine", 4},
                                              {"OnProgressUpdate", 5},        {"OnStatementAdd", 7}};
    EXPECT_EQ(Ids("IIBSQLExecEvents"), expected);
    // Finds OnStatementAdd to check its signature. Its first parameter is an IStatement passed by
    // dispatch, in only. Its second is Accept, a VT_BOOL passed in-out, so its value can come back
    // from a handler.
    const ktMemberDesc* add = nullptr;
    for (std::int32_t i = 0; i < events->MemberCount; ++i)
        if (std::string(events->Members[i].Name) == "OnStatementAdd") add = &events->Members[i];
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->ParamCount, 2);
    EXPECT_STREQ(add->Params[0].Name, "st");
    EXPECT_EQ(add->Params[0].Type, VT_DISPATCH);
    // ASSERT guards the dereference of Ref on the next line.
    ASSERT_NE(add->Params[0].Ref, nullptr);
    EXPECT_STREQ(add->Params[0].Ref->Name, "IStatement");
    EXPECT_EQ(add->Params[0].Direction, ktIn);
    EXPECT_STREQ(add->Params[1].Name, "Accept");
    EXPECT_EQ(add->Params[1].Type, VT_BOOL);
    EXPECT_EQ(add->Params[1].Direction, ktInOut);
}

} // namespace

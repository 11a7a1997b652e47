// Which type changes Firebird 3 performs: the classification by rule and boundary, and the resolution of a
// field's type through its domain.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>

#include "engine/compare/Fb3Types.h"
#include "engine/model/DmnData.h"
#include "engine/model/Objs.h"
#include "tests/engine/FieldOfType.h"

namespace varenta {
// Failure messages name the answer.
std::ostream& operator<<(std::ostream& os, TFb3TypeChange c) {
    switch (c) {
    case TFb3TypeChange::Write:
        return os << "Write";
    case TFb3TypeChange::Refused:
        return os << "Refused";
    case TFb3TypeChange::ChangesValues:
        return os << "ChangesValues";
    }
    return os << "?";
}
} // namespace varenta

using namespace varenta;
using vtest::FieldOfType;

namespace {

constexpr auto W = TFb3TypeChange::Write;
constexpr auto R = TFb3TypeChange::Refused;
constexpr auto C = TFb3TypeChange::ChangesValues;

struct Case {
    const char* from;
    const char* to;
    TFb3TypeChange expected;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.from << " -> " << c.to << " (" << c.expected << ")";
}

class Fb3Classify : public ::testing::TestWithParam<Case> {};

TEST_P(Fb3Classify, GivesTheServersAnswer) {
    const Case& c = GetParam();
    const auto from = FieldOfType(nullptr, c.from);
    const auto to = FieldOfType(nullptr, c.to);
    EXPECT_EQ(Fb3ClassifyTypeChange(*from, *to), c.expected) << c;
}

// Blobs never change type; BOOLEAN only stays BOOLEAN (which a change to a BOOLEAN domain is).
INSTANTIATE_TEST_SUITE_P(BlobAndBoolean, Fb3Classify,
                         ::testing::Values(Case{"BLOB", "BLOB", R}, Case{"BLOB SUB_TYPE 1", "BLOB SUB_TYPE 1", R},
                                           Case{"BLOB SUB_TYPE 1", "VARCHAR(100)", R},
                                           Case{"VARCHAR(10)", "BLOB SUB_TYPE 1", R}, Case{"INTEGER", "BLOB", R},
                                           Case{"BOOLEAN", "BOOLEAN", W}, Case{"BOOLEAN", "VARCHAR(30)", R},
                                           Case{"BOOLEAN", "INTEGER", R}, Case{"INTEGER", "BOOLEAN", R},
                                           Case{"CHAR(5)", "BOOLEAN", R}));

// Text to text by length only; text to anything else never.
INSTANTIATE_TEST_SUITE_P(Text, Fb3Classify,
                         ::testing::Values(Case{"VARCHAR(10)", "VARCHAR(10)", W}, Case{"VARCHAR(10)", "VARCHAR(40)", W},
                                           Case{"VARCHAR(10)", "CHAR(10)", W}, Case{"CHAR(20)", "VARCHAR(30)", W},
                                           Case{"CHAR(20)", "VARCHAR(19)", R}, Case{"VARCHAR(40)", "CHAR(20)", R},
                                           Case{"VARCHAR(30)", "INTEGER", R}, Case{"CHAR(10)", "DATE", R},
                                           Case{"VARCHAR(30)", "DOUBLE PRECISION", R},
                                           Case{"CHAR(30)", "NUMERIC(18,2)", R}));

// To text: the column must take the longest text of every value (sign, digits, point, date punctuation).
INSTANTIATE_TEST_SUITE_P(ToText, Fb3Classify,
                         ::testing::Values(Case{"SMALLINT", "VARCHAR(5)", R}, Case{"SMALLINT", "VARCHAR(6)", W},
                                           Case{"NUMERIC(4,0)", "CHAR(5)", R}, Case{"NUMERIC(4,0)", "CHAR(6)", W},
                                           Case{"NUMERIC(4,1)", "VARCHAR(6)", R}, Case{"NUMERIC(4,1)", "VARCHAR(7)", W},
                                           Case{"INTEGER", "VARCHAR(10)", R}, Case{"INTEGER", "VARCHAR(11)", W},
                                           Case{"DECIMAL(4,1)", "VARCHAR(11)", R},
                                           Case{"DECIMAL(4,1)", "VARCHAR(12)", W}, Case{"NUMERIC(9,2)", "CHAR(11)", R},
                                           Case{"NUMERIC(9,2)", "CHAR(12)", W}, Case{"BIGINT", "VARCHAR(19)", R},
                                           Case{"BIGINT", "VARCHAR(20)", W}, Case{"NUMERIC(18,2)", "VARCHAR(20)", R},
                                           Case{"NUMERIC(18,2)", "VARCHAR(21)", W}, Case{"FLOAT", "VARCHAR(14)", R},
                                           Case{"FLOAT", "VARCHAR(15)", W}, Case{"DOUBLE PRECISION", "VARCHAR(23)", R},
                                           Case{"DOUBLE PRECISION", "CHAR(24)", W}, Case{"DATE", "CHAR(9)", R},
                                           Case{"DATE", "CHAR(10)", W}, Case{"TIME", "VARCHAR(12)", R},
                                           Case{"TIME", "VARCHAR(13)", W}, Case{"TIMESTAMP", "VARCHAR(24)", R},
                                           Case{"TIMESTAMP", "VARCHAR(25)", W}));

// Exact numerics: the storage (SMALLINT, INTEGER, BIGINT) may not shrink, nor the digits before the point where
// both sides declare a precision; fewer decimals, or a larger scale than the storage leaves room for, change
// stored values.
INSTANTIATE_TEST_SUITE_P(
    Exact, Fb3Classify,
    ::testing::Values(Case{"SMALLINT", "INTEGER", W}, Case{"INTEGER", "BIGINT", W}, Case{"SMALLINT", "BIGINT", W},
                      Case{"INTEGER", "SMALLINT", R}, Case{"BIGINT", "INTEGER", R}, Case{"INTEGER", "INTEGER", W},
                      Case{"SMALLINT", "NUMERIC(4,0)", W}, Case{"NUMERIC(4,0)", "SMALLINT", W},
                      Case{"INTEGER", "NUMERIC(4,0)", R}, Case{"INTEGER", "DECIMAL(4,0)", W},
                      Case{"NUMERIC(4,1)", "DECIMAL(4,1)", W}, Case{"DECIMAL(4,1)", "NUMERIC(4,1)", R},
                      Case{"NUMERIC(9,2)", "NUMERIC(4,2)", R}, Case{"NUMERIC(4,2)", "NUMERIC(9,2)", W},
                      Case{"NUMERIC(9,2)", "NUMERIC(10,2)", W}, Case{"NUMERIC(9,2)", "NUMERIC(9,3)", R},
                      Case{"NUMERIC(18,2)", "NUMERIC(18,4)", R}, Case{"NUMERIC(10,2)", "NUMERIC(18,4)", C},
                      Case{"NUMERIC(18,4)", "NUMERIC(18,2)", C}, Case{"NUMERIC(4,2)", "NUMERIC(4,1)", C},
                      Case{"NUMERIC(9,2)", "INTEGER", C}, Case{"NUMERIC(5,2)", "BIGINT", C},
                      Case{"DECIMAL(18,2)", "BIGINT", C}, Case{"SMALLINT", "NUMERIC(4,1)", C},
                      Case{"INTEGER", "NUMERIC(9,2)", C}, Case{"INTEGER", "NUMERIC(5,2)", C},
                      Case{"BIGINT", "NUMERIC(18,2)", C}, Case{"DECIMAL(4,0)", "NUMERIC(9,2)", C},
                      Case{"SMALLINT", "NUMERIC(5,2)", W}, Case{"INTEGER", "NUMERIC(18,2)", W},
                      Case{"NUMERIC(4,1)", "NUMERIC(9,2)", W}, Case{"NUMERIC(9,0)", "NUMERIC(18,4)", W},
                      Case{"INTEGER", "NUMERIC(18,9)", W}, Case{"INTEGER", "NUMERIC(18,10)", C}));

// Exact to binary floats only where every stored integer fits the mantissa; the other pairs of the rest.
INSTANTIATE_TEST_SUITE_P(
    FloatsAndDates, Fb3Classify,
    ::testing::Values(Case{"SMALLINT", "FLOAT", W}, Case{"NUMERIC(4,2)", "FLOAT", W}, Case{"INTEGER", "FLOAT", R},
                      Case{"DECIMAL(4,1)", "FLOAT", R}, Case{"INTEGER", "DOUBLE PRECISION", W},
                      Case{"NUMERIC(9,2)", "DOUBLE PRECISION", W}, Case{"NUMERIC(10,2)", "DOUBLE PRECISION", R},
                      Case{"BIGINT", "DOUBLE PRECISION", R}, Case{"FLOAT", "FLOAT", W},
                      Case{"FLOAT", "DOUBLE PRECISION", W}, Case{"DOUBLE PRECISION", "FLOAT", R},
                      Case{"DOUBLE PRECISION", "DOUBLE PRECISION", W}, Case{"FLOAT", "INTEGER", R},
                      Case{"DOUBLE PRECISION", "NUMERIC(18,4)", R}, Case{"DOUBLE PRECISION", "TIMESTAMP", R},
                      Case{"TIMESTAMP", "DOUBLE PRECISION", R}, Case{"DATE", "DATE", W}, Case{"TIME", "TIME", W},
                      Case{"TIMESTAMP", "TIMESTAMP", W}, Case{"DATE", "TIMESTAMP", W}, Case{"TIMESTAMP", "DATE", C},
                      Case{"TIMESTAMP", "TIME", C}, Case{"TIME", "TIMESTAMP", R}, Case{"DATE", "TIME", R},
                      Case{"TIME", "DATE", R}, Case{"INTEGER", "DATE", R}, Case{"DATE", "INTEGER", R}));

// Types of the other database kinds are never written.
INSTANTIATE_TEST_SUITE_P(OtherKinds, Fb3Classify,
                         ::testing::Values(Case{"TINYINT", "INTEGER", R}, Case{"INTEGER", "MEDIUMINT", R},
                                           Case{"DOUBLE", "DOUBLE", R}, Case{"QUAD", "QUAD", R},
                                           Case{"DATETIME", "TIMESTAMP", R}));

// A collection with domains, which own their type descriptors.
class Fb3Domains : public ::testing::Test {
protected:
    TDmnData* AddDomain(TObjs& objs, const std::string& name, const std::string& type) {
        auto* dmn = new TDmnData(&objs);
        dmn->ObjName = name;
        auto t = FieldOfType(&objs, type);
        dmn->FieldData->FieldType = t->FieldType;
        dmn->FieldData->Length = t->Length;
        dmn->FieldData->Precision = t->Precision;
        dmn->FieldData->Scale = t->Scale;
        objs.Dmn.AddObject(name, dmn);
        return dmn;
    }
    // A field typed by the domain Domain; its DomainIndex is some position in the list, which only says that it
    // has a domain.
    std::unique_ptr<TFldData> DomainField(TObjs& objs, const std::string& domain) {
        auto f = std::make_unique<TFldData>(&objs);
        f->ObjName = "F";
        f->FieldType = ftcDomain;
        f->DomainName = domain;
        f->DomainIndex = 0;
        return f;
    }

    TObjs master;
    TObjs target;
};

TEST_F(Fb3Domains, AFieldTakesItsDomainsTypeFromItsOwnCollectionByName) {
    AddDomain(master, "D_ID", "BIGINT");
    AddDomain(target, "D_ID", "INTEGER");
    // A domain added before it in the list: the field's DomainIndex 0 points at A_FLAG now.
    AddDomain(target, "A_FLAG", "BOOLEAN");
    auto masterField = DomainField(master, "d_id");
    auto targetField = DomainField(target, "D_ID");

    EXPECT_EQ(ResolvedFieldType(*masterField).FieldType, ftcBigInt);
    EXPECT_EQ(ResolvedFieldType(*targetField).FieldType, ftcInteger);
    EXPECT_EQ(Fb3ClassifyTypeChange(*targetField, *masterField), W);
    EXPECT_EQ(Fb3ClassifyTypeChange(*masterField, *targetField), R);

    const auto smallint = FieldOfType(&target, "SMALLINT");
    const auto numeric = FieldOfType(&master, "NUMERIC(9,2)");
    EXPECT_EQ(Fb3ClassifyTypeChange(*smallint, *masterField), W);
    EXPECT_EQ(Fb3ClassifyTypeChange(*targetField, *smallint), R);
    EXPECT_EQ(Fb3ClassifyTypeChange(*targetField, *numeric), C);
    // A domain's own descriptor resolves to itself.
    const TFldData& resolved = ResolvedFieldType(*targetField);
    EXPECT_EQ(&ResolvedFieldType(resolved), &resolved);
}

TEST_F(Fb3Domains, PlainTypeToADomainOfTheSameTypeIsWrittenExceptForBlobs) {
    AddDomain(master, "D_FLAG", "BOOLEAN");
    AddDomain(master, "D_TEXT", "VARCHAR(20)");
    AddDomain(master, "D_MEMO", "BLOB SUB_TYPE 1");
    const auto flag = FieldOfType(&target, "BOOLEAN");
    const auto text = FieldOfType(&target, "VARCHAR(20)");
    const auto longer = FieldOfType(&target, "VARCHAR(30)");
    const auto memo = FieldOfType(&target, "BLOB SUB_TYPE 1");

    EXPECT_EQ(Fb3ClassifyTypeChange(*flag, *DomainField(master, "D_FLAG")), W);
    EXPECT_EQ(Fb3ClassifyTypeChange(*DomainField(master, "D_FLAG"), *flag), W);
    EXPECT_EQ(Fb3ClassifyTypeChange(*text, *DomainField(master, "D_TEXT")), W);
    EXPECT_EQ(Fb3ClassifyTypeChange(*longer, *DomainField(master, "D_TEXT")), R);
    EXPECT_EQ(Fb3ClassifyTypeChange(*memo, *DomainField(master, "D_MEMO")), R);
}

TEST_F(Fb3Domains, WithoutADomainFoundTheTypeIsUnknownAndRefused) {
    AddDomain(target, "D_ID", "INTEGER");
    const auto integer = FieldOfType(&target, "INTEGER");

    // The name finds no domain; the index, pointing at D_ID, must not pick one.
    auto lost = DomainField(target, "D_GONE");
    EXPECT_EQ(&ResolvedFieldType(*lost), lost.get());
    EXPECT_EQ(Fb3ClassifyTypeChange(*lost, *integer), R);
    EXPECT_EQ(Fb3ClassifyTypeChange(*integer, *lost), R);

    // An index outside the domain list, or none, means no domain, whatever the name says.
    for (const plat::Integer index : {-1, 1, 1000}) {
        auto stale = DomainField(target, "D_ID");
        stale->DomainIndex = index;
        EXPECT_EQ(&ResolvedFieldType(*stale), stale.get()) << index;
        EXPECT_EQ(Fb3ClassifyTypeChange(*stale, *integer), R) << index;
    }

    // Without a collection there is nothing to look in.
    TFldData loose(nullptr);
    loose.FieldType = ftcDomain;
    loose.DomainName = "D_ID";
    loose.DomainIndex = 0;
    EXPECT_EQ(&ResolvedFieldType(loose), &loose);
}

TEST(Fb3ClassifyNumerics, WithoutPrecisionTheStoredSizeGivesTheStorage) {
    // A NUMERIC declared without precision is stored as an INTEGER; a live read may know only the size.
    const auto smallint = FieldOfType(nullptr, "SMALLINT");
    const auto integer = FieldOfType(nullptr, "INTEGER");
    const auto numeric = FieldOfType(nullptr, "NUMERIC");
    EXPECT_EQ(Fb3ClassifyTypeChange(*numeric, *integer), W);
    EXPECT_EQ(Fb3ClassifyTypeChange(*numeric, *smallint), R);
    numeric->FieldSize = 2;
    EXPECT_EQ(Fb3ClassifyTypeChange(*numeric, *smallint), W);
    numeric->FieldSize = 8;
    EXPECT_EQ(Fb3ClassifyTypeChange(*numeric, *integer), R);
    // Without a declared precision on one side, only the storage counts: NUMERIC(18,2) to it is no shrink.
    const auto wide = FieldOfType(nullptr, "NUMERIC(18,2)");
    numeric->Scale = 2;
    EXPECT_EQ(Fb3ClassifyTypeChange(*wide, *numeric), W);
}

TEST(Fb3ClassifyNumerics, AbsurdScalesEndAndDoNotOverflow) {
    // Read from a damaged database or a bad script; the answers follow the rules, without overflow or long loops.
    const auto from = FieldOfType(nullptr, "INTEGER");
    const auto to = FieldOfType(nullptr, "BIGINT");
    from->Scale = INT_MIN;
    to->Scale = INT_MAX;
    EXPECT_EQ(Fb3ClassifyTypeChange(*from, *to), C);
    from->Scale = INT_MAX;
    to->Scale = INT_MIN;
    EXPECT_EQ(Fb3ClassifyTypeChange(*from, *to), C);

    const auto p18 = FieldOfType(nullptr, "NUMERIC(18,0)");
    const auto pMax = FieldOfType(nullptr, "NUMERIC(18,0)");
    pMax->Precision = INT_MAX;
    p18->Scale = INT_MIN;
    pMax->Scale = INT_MAX;
    EXPECT_EQ(Fb3ClassifyTypeChange(*p18, *pMax), R);
    p18->Scale = INT_MAX;
    pMax->Scale = INT_MIN;
    EXPECT_EQ(Fb3ClassifyTypeChange(*p18, *pMax), C);
}

} // namespace

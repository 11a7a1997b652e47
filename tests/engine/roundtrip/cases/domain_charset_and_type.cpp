// A domain whose character set differs (only shown: the server would not convert the rows) and one widened from
// INTEGER to BIGINT.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_charset_and_type {

using namespace build;

void Master(varenta::TObjs& m) {
    Domain(m, "D_CS", kVarChar, 10, 10, "WIN1252", 53);
    Domain(m, "D_INT", kBigInt, 8);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "C", "D_CS");
    DomainColumn(m, t, "I", "D_INT");
}

void Target(varenta::TObjs& m) {
    VarCharDomainUtf8(m, "D_CS", 10);
    Domain(m, "D_INT", kInteger, 4);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "C", "D_CS");
    DomainColumn(m, t, "I", "D_INT");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_charset_and_type";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.fldCharsetCompare = true;
    c.rows = {{"T", {{"ID", "1"}, {"C", "'abc'"}, {"I", "2147483647"}}},
              {"T", {{"ID", "2"}, {"C", "NULL"}, {"I", "-2147483648"}}}};
    // The column reads its set through the domain.
    c.expected = {{"DOMAIN D_CS", "Domain D_CS: CharSet difference"},
                  {"COLUMN T.C", "Domain D_CS: CharSet difference"}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_charset_and_type
} // namespace vtest

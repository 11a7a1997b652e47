// Databases of different default character sets: the target takes the master's default, its columns keep the
// sets they declare, and tables made afterwards have the sets of the master, the old default among them.
// Column sets are compared too: without that, no column could be made in a set other than the default.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace db_charset_compare {

using namespace build;

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "UNI", 10);
    Win1252(t, "LATIN", kVarChar, 10);
}

void Master(varenta::TObjs& m) {
    Target(m);
    varenta::TTblData* n = Table(m, "N");
    Integer(n, "ID");
    Win1252(n, "LABEL", kVarChar, 10);
    VarCharUtf8(n, "UNI", 10);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "db_charset_compare";
    c.toolChainGap = "the command line has no option to compare the database character set";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.masterCharset = "WIN1252";
    c.targetCharset = "UTF8";
    c.dbCharsetCompare = true;
    c.fldCharsetCompare = true;
    c.rows = {
        {"T", {{"ID", "1"}, {"UNI", "'\xCE\xB1\xCE\xB2\xCE\xB3'"}, {"LATIN", "'caf\xC3\xA9'"}}},
        {"T", {{"ID", "2"}, {"UNI", "NULL"}, {"LATIN", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace db_charset_compare
} // namespace vtest

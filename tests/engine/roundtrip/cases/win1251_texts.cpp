// A WIN1251 database with Cyrillic text in a check, a default, descriptions and an exception message: the update
// carries the texts in the set they are read in, so the server stores Cyrillic letters, not their UTF-8 bytes
// taken one by one as WIN1251.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace win1251_texts {

using namespace build;

// VARCHAR(n) in the database's default set, WIN1251.
varenta::TFldData* VarCharWin1251(varenta::TTblData* table, const std::string& name, int length) {
    return Column(table, name, kVarChar, length, length, "WIN1251", 52);
}

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T", "Справочник 'городов'");
    NotNull(Integer(t, "ID"));
    Described(Default(VarCharWin1251(t, "NAME", 20), "'Москва'"), "Название города");
    VarCharWin1251(t, "NOTE", 40);
    Check(m, "T", "CHK_NAME", "(NAME <> 'Пусто')");
    Exception(m, "E_CITY", "Город 'не найден'", "Исключение");
    Exception(m, "E_SAME", "Без изменений");
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T", "Старое описание");
    NotNull(Integer(t, "ID"));
    VarCharWin1251(t, "NAME", 20);
    Exception(m, "E_CITY", "Старое сообщение");
    Exception(m, "E_SAME", "Без изменений");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "win1251_texts";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.masterCharset = "WIN1251";
    c.targetCharset = "WIN1251";
    c.fldCharsetCompare = true;
    c.rows = {{"T", {{"ID", "1"}, {"NAME", "'Санкт-Петербург'"}}}, {"T", {{"ID", "2"}, {"NAME", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace win1251_texts
} // namespace vtest

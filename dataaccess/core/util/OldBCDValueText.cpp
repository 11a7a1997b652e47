// The old value of a BCD field as text: the one routine of the room that reads through the dataset framework.
#include "dataaccess/core/util/Numbers.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/variant.h"

using namespace plat;

namespace varenta {

Variant OldBCDValueText(TField& Field, bool Dot) {
    return OldBCDValueText(Field, Dot, FormatSettings());
}

Variant OldBCDValueText(TField& Field, bool Dot, const TFormatSettings& Settings) {
    TDataSet* dataSet = Field.DataSet();
    if (!dataSet) return Variant::Null();
    TBcd bcd;
    {
        TTempState old(*dataSet, dsOldValue);
        if (Field.IsNull()) return Variant::Null();
        bcd = Field.AsBCD();
    }
    Int64 value = 0;
    Integer places = 0;
    if (!BCDToInt64(bcd, value, places)) return Variant(std::string());
    return Variant(ScaledInt64ToText(places, Dot ? '.' : Settings.DecimalSeparator, value));
}

} // namespace varenta

/*
 * Supplies the shared helpers of the dataset types: a display name for each field type, a scanner
 * that takes one name at a time from a ";"-separated list, and the raising of EDatabaseError.
 */
#include "platform/db/db_types.h"

#include <array>

#include "platform/text.h"

namespace plat {

std::string_view FieldTypeName(TFieldType t) {
    static constexpr std::array<std::string_view, 25> names{
        "Unknown", "String",     "Smallint", "Integer",     "Word",       "Boolean",  "Float", "Currency", "BCD",
        "Date",    "Time",       "DateTime", "Bytes",       "VarBytes",   "AutoInc",  "Blob",  "Memo",     "Graphic",
        "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "WideString", "Largeint", "Guid"};
    auto i = static_cast<std::size_t>(t);
    // A value past ftGuid falls back to "Unknown" instead of reading outside the table.
    return i < names.size() ? names[i] : names[0];
}

std::string ExtractFieldName(std::string_view names, Integer& pos) {
    auto start = static_cast<std::size_t>(pos < 1 ? 0 : pos - 1);
    if (start >= names.size()) {
        pos = static_cast<Integer>(names.size()) + 1;
        return {};
    }
    std::size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    // pos becomes the 1-based start of the next name: for "A;B" from pos 1, end is 1 and pos
    // becomes 3.
    pos = static_cast<Integer>(end) + 2;
    return Trim(names.substr(start, end - start));
}

void DatabaseError(const std::string& Message, const TComponent* Component) {
    if (Component && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

} // namespace plat

/*
 * Compares a model's tables with the user tables of a Firebird database, as the live reader would
 * fill them. The overload taking only a database name runs the tables script through the sandbox's
 * isql and passes the output to the parsing overload. That overload gathers table and column rows
 * by table name, then walks the model's tables in order. Each model table is matched by name,
 * compared column by column and erased from the map, so what the map still holds afterwards exists
 * only in the database. Each difference becomes one sentence; only unreadable output throws.
 */
#include "tests/support/roundtrip/BuilderCheck.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "engine/model/FldData.h"
#include "engine/model/TblData.h"
#include "tests/support/FirebirdSandbox.h"

namespace vtest {

using namespace varenta;

namespace {

// One line per table ("T") and per column ("C"), fields separated by ASCII 31 and ended by ASCII 30, so that
// blanks and line breaks inside names and texts survive.
const char* const kTablesQuery = R"(SET LIST ON;
SELECT 'T' || ASCII_CHAR(31) || TRIM(R.RDB$RELATION_NAME) || ASCII_CHAR(31) ||
  COALESCE(CAST(R.RDB$DESCRIPTION AS VARCHAR(8000)), '') || ASCII_CHAR(30) AS ROW_
FROM RDB$RELATIONS R WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL
ORDER BY R.RDB$RELATION_NAME;
SELECT 'C' || ASCII_CHAR(31) || TRIM(RF.RDB$RELATION_NAME) || ASCII_CHAR(31) || TRIM(RF.RDB$FIELD_NAME) ||
  ASCII_CHAR(31) || F.RDB$FIELD_TYPE || ASCII_CHAR(31) || F.RDB$FIELD_LENGTH || ASCII_CHAR(31) ||
  COALESCE(F.RDB$CHARACTER_LENGTH, 0) || ASCII_CHAR(31) || COALESCE(F.RDB$FIELD_SUB_TYPE, 0) || ASCII_CHAR(31) ||
  COALESCE(F.RDB$FIELD_PRECISION, 0) || ASCII_CHAR(31) || COALESCE(F.RDB$FIELD_SCALE, 0) || ASCII_CHAR(31) ||
  COALESCE(F.RDB$CHARACTER_SET_ID, 0) || ASCII_CHAR(31) || COALESCE(RF.RDB$NULL_FLAG, 0) || ASCII_CHAR(31) ||
  COALESCE(CAST(IIF(RF.RDB$DEFAULT_VALUE IS NULL, F.RDB$DEFAULT_SOURCE, RF.RDB$DEFAULT_SOURCE) AS VARCHAR(8000)), '') ||
  ASCII_CHAR(31) || COALESCE(CAST(F.RDB$COMPUTED_SOURCE AS VARCHAR(8000)), '') || ASCII_CHAR(31) ||
  COALESCE(CAST(RF.RDB$DESCRIPTION AS VARCHAR(8000)), '') || ASCII_CHAR(31) ||
  IIF(RF.RDB$FIELD_SOURCE STARTING WITH 'RDB$', '', TRIM(RF.RDB$FIELD_SOURCE)) || ASCII_CHAR(31) ||
  COALESCE(F.RDB$SEGMENT_LENGTH, 0) || ASCII_CHAR(30) AS ROW_
FROM RDB$RELATION_FIELDS RF
JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL
ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME;
)";

// Strips every byte up to and including the space (tabs, line breaks, other control bytes) from
// both ends. The unsigned cast keeps UTF-8 bytes, negative as plain char, from counting as blanks.
// "  A\r\n" gives "A"; an all-blank string gives "".
std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// Splits on ASCII 31 and keeps empty fields, so the field count tells the row kind. Two separators
// around "a" and "b", the last at the end, give three fields, the last empty; text with no
// separator gives one field.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = text.find('\x1f', start);
        fields.push_back(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) return fields;
        start = sep + 1;
    }
}

struct ColumnRow {
    std::string name;
    int type = 0, length = 0, charLength = 0, subType = 0, precision = 0, scale = 0, charsetId = 0, nullFlag = 0,
        segment = 0;
    std::string defaultSource, computed, description, domain;
};

// The columns stay in field-position order, so column c lines up with the model's field c.
struct TableRow {
    std::string description;
    std::vector<ColumnRow> columns;
};

// Adds a sentence only on inequality; T needs == and <<. Example: "column 0 of T: the size is 4 in
// the model, 8 in the database".
template <class T>
void Compare(std::vector<std::string>& out, const std::string& where, const char* what, const T& model, const T& db) {
    if (model == db) return;
    std::ostringstream text;
    text << where << ": " << what << " is " << model << " in the model, " << db << " in the database";
    out.push_back(text.str());
}

void CompareColumn(std::vector<std::string>& out, const std::string& where, const TFldData& f, const ColumnRow& c) {
    Compare(out, where, "the name", f.ObjName, c.name);
    // A null flag of 0, which is also what COALESCE makes of a missing flag, means the column
    // accepts nulls.
    Compare(out, where, "nullable", f.Nullable, c.nullFlag == 0);
    // Only the database's source is reduced with StripDefault; the model's text is compared as it
    // stands.
    Compare(out, where, "the default", f.DefaultValue.str(), StripDefault(c.defaultSource));
    Compare(out, where, "the computed source", f.ComputedSource.str(), Trim(c.computed));
    Compare(out, where, "the description", f.Description.str(), c.description);
    Compare(out, where, "the domain", f.DomainName, c.domain);
    // A domain-typed column keeps only the domain reference, so only the type code ftcDomain is
    // checked; the physical type, sizes and character set are not.
    if (!c.domain.empty()) {
        Compare(out, where, "the type code", static_cast<int>(f.FieldType), static_cast<int>(ftcDomain));
        return;
    }
    Compare(out, where, "the server type", f.ServerType, c.type);
    Compare(out, where, "the size", f.FieldSize, c.length);
    // The reader's refinement of integers stored for NUMERIC and DECIMAL.
    plat::Byte code = TypeFromServerType(c.type, 3);
    int scale = c.scale;
    const bool integral = code == ftcInteger || code == ftcBigInt || code == ftcSmallInt;
    // Integer storage with a precision and sub type 1 or 2 is NUMERIC or DECIMAL, and the negative
    // scale turns positive. NUMERIC(9,2) arrives as sub type 1, precision 9, scale -2 and is
    // expected as ftcNumeric with scale 2.
    if (integral && c.precision > 0 && (c.subType == 1 || c.subType == 2)) {
        code = c.subType == 1 ? ftcNumeric : ftcDecimal;
        scale = -c.scale;
    } else if (c.scale < 0) {
        // Any other negative scale is made positive too, and sub type 0 makes the type NUMERIC:
        // scale -3 with sub type 0 expects ftcNumeric, scale 3.
        scale = -c.scale;
        if (c.subType == 0) code = ftcNumeric;
    }
    Compare(out, where, "the type code", static_cast<int>(f.FieldType), static_cast<int>(code));
    Compare(out, where, "the precision", f.Precision, c.precision);
    Compare(out, where, "the scale", f.Scale, scale);
    Compare(out, where, "the sub type", f.SubType, c.subType);
    // Character set and character length are compared only for character types and text blobs (sub
    // type 1).
    if (IsCharTypeCode(code) || (code == ftcBlob && c.subType == 1)) {
        Compare(out, where, "the character set", f.CharSetId, c.charsetId);
        Compare(out, where, "the length", f.Length, c.charLength);
    }
    if (code == ftcBlob) Compare(out, where, "the segment size", f.SegmentSize, c.segment);
}

} // namespace

// Searches an upper-cased copy, so "default" is found in any case. Only ASCII letters change, so
// the position fits the original text. The 8 skips "DEFAULT " itself: " Default 'x' " gives "'x'".
// The first occurrence anywhere is used; text without it comes back only trimmed.
std::string StripDefault(const std::string& source) {
    std::string text = Trim(source);
    std::string upper = text;
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    const std::size_t at = upper.find("DEFAULT ");
    if (!text.empty() && at != std::string::npos) text = Trim(text.substr(at + 8));
    return text;
}

const std::string& BuilderTablesQuery() {
    static const std::string query = kTablesQuery;
    return query;
}

// A nonzero isql exit throws with its standard output and error appended.
std::vector<std::string> BuilderTableDisagreements(const TObjs& model, const std::string& db) {
    const ProcessResult r = FirebirdSandbox::Get().RunIsql(db, kTablesQuery);
    if (r.exitCode != 0) throw std::runtime_error("cannot read the tables of " + db + ": " + r.out + r.err);
    return BuilderTableDisagreements(model, r.out, db);
}

std::vector<std::string> BuilderTableDisagreements(const TObjs& model, const std::string& tablesOutput,
                                                   const std::string& db) {
    std::map<std::string, TableRow> tables;
    std::size_t start = 0;
    while (true) {
        // Each record ends with ASCII 30; anything after the last one, such as a trailing line
        // break, is never parsed.
        const std::size_t end = tablesOutput.find('\x1e', start);
        if (end == std::string::npos) break;
        const std::string chunk = tablesOutput.substr(start, end - start);
        start = end + 1;
        // With SET LIST ON, isql prints the label ROW_ before each value; a chunk without it holds
        // no record.
        const std::size_t at = chunk.find("ROW_");
        if (at == std::string::npos) continue;
        // Skips isql's padding after the label; a label with nothing after it splits into one
        // empty field and throws below.
        const std::size_t value = chunk.find_first_not_of(' ', at + 4);
        const std::vector<std::string> f = Split(value == std::string::npos ? "" : chunk.substr(value));
        // Three fields make a table row and sixteen a column row; any other count throws, and
        // std::stoi throws on a non-numeric value.
        if (f.size() == 3 && f[0] == "T") {
            tables[f[1]].description = f[2];
        } else if (f.size() == 16 && f[0] == "C") {
            ColumnRow c;
            c.name = f[2];
            c.type = std::stoi(f[3]);
            c.length = std::stoi(f[4]);
            c.charLength = std::stoi(f[5]);
            c.subType = std::stoi(f[6]);
            c.precision = std::stoi(f[7]);
            c.scale = std::stoi(f[8]);
            c.charsetId = std::stoi(f[9]);
            c.nullFlag = std::stoi(f[10]);
            c.defaultSource = f[11];
            c.computed = f[12];
            c.description = f[13];
            c.domain = f[14];
            c.segment = std::stoi(f[15]);
            // A column row whose table had no T row still creates the table entry, with an empty
            // description.
            tables[f[1]].columns.push_back(c);
        } else {
            throw std::runtime_error("cannot read the tables of " + db + ": " + chunk);
        }
    }

    std::vector<std::string> out;
    for (plat::Integer i = 0; i < model.Tbl.Count(); ++i) {
        const auto* table = model.Tbl.ObjectAs<TTblData>(i);
        if (!table) continue;
        auto found = tables.find(table->ObjName);
        if (found == tables.end()) {
            out.push_back("table " + table->ObjName + " is in the model, not in the database");
            continue;
        }
        const TableRow& row = found->second;
        Compare(out, "table " + table->ObjName, "the description", table->Description.str(), row.description);
        // A count mismatch is reported once; then only the columns both sides have are compared,
        // by position.
        Compare(out, "table " + table->ObjName, "the column count", static_cast<std::size_t>(table->FieldCount()),
                row.columns.size());
        for (plat::Integer c = 0; c < table->FieldCount() && c < static_cast<plat::Integer>(row.columns.size()); ++c)
            CompareColumn(out, "column " + std::to_string(c) + " of " + table->ObjName, *table->Field(c),
                          row.columns[static_cast<std::size_t>(c)]);
        // Erasing each match leaves only the tables the model lacks; they are reported by name in
        // map order.
        tables.erase(found);
    }
    for (const auto& [name, row] : tables) out.push_back("table " + name + " is in the database, not in the model");
    return out;
}

} // namespace vtest

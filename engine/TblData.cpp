// Tables: the data model, its field list and the CREATE text.
#include "engine/TblData.h"

#include <memory>

#include "engine/SqlText.h"

namespace varenta {

TTblData::TTblData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otTable;
    ImageIndex = 1;
}

TTblData::~TTblData() = default;

// Matching follows IndexOf's rule for Fields; a name that is not there gives nullptr, which
// callers must check.
TFldData* TTblData::FindField(const std::string& Name) const {
    const plat::Integer i = Fields.IndexOf(Name);
    return i < 0 ? nullptr : Field(i);
}

// The new field records the table's ObjName at this moment, and the returned pointer is the one
// Fields holds.
TFldData* TTblData::AddField(const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    fld->TblName = ObjName;
    Fields.AddObject(Name, fld.get());
    return fld.release();
}

bool TTblData::ObjCreated() const {
    return TDbObj::ObjCreated();
}
std::string TTblData::GetDefinition() const {
    std::string text;
    // SQL Anywhere gets the unformatted name and may add GLOBAL TEMPORARY; every other server gets
    // the formatted name and an optional EXTERNAL FILE clause.
    if (DatabaseType() == dbSQLAnywhere) {
        text = std::string("CREATE") + (GlobalTemporary ? " GLOBAL TEMPORARY" : "") + " TABLE " + ObjName;
    } else {
        text = "CREATE TABLE " + FormatName(ObjName);
        // The file name goes in as a single-quoted literal, so a quote inside the path is doubled.
        if (!ExternalFile.empty()) text += "\r\nEXTERNAL FILE " + QuoteStr(ExternalFile) + "\r\n";
    }

    text += "(";
    // written tells whether a column has been emitted, so the separator goes only between columns
    // even when skipped fields come first: fields A, computed B and C with DeferComputed give A's
    // and C's definitions joined by one comma and CR LF.
    bool written = false;
    for (plat::Integer i = 0; i < FieldCount(); ++i) {
        const TFldData* fld = Field(i);
        // Deferred computed fields are added after the table, once what they use exists.
        if (!fld || (DeferComputed && fld->IsComputed())) continue;
        if (written) text += ",\r\n";
        text += fld->GetDefinition();
        written = true;
    }
    // With no column written, the text still closes as "()".
    text += ")";

    // The ON COMMIT clause is written only for SQL Anywhere; for other servers OnCommit has no
    // effect on the text.
    if (DatabaseType() == dbSQLAnywhere) {
        if (OnCommit == ocDeleteRows) text += " ON COMMIT DELETE ROWS";
        if (OnCommit == ocPreserveRows) text += " ON COMMIT PRESERVE ROWS";
    }
    return text;
}
void TTblData::CreateDependDef() {
    TDbObj::CreateDependDef();
}
void TTblData::CreateDependencies() {
    TDbObj::CreateDependencies();
}
void TTblData::AfterCreate() {
    TDbObj::AfterCreate();
}
std::string TTblData::GetCreateSQL() const {
    return GetDefinition();
}

} // namespace varenta

// Script-file readers: structure link, file load and parse.
#include "parsers/ScriptExtract.h"

#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "parsers/IbExParser.h"
#include "parsers/MySQLParser.h"
#include "parsers/SAWParser.h"
#include "platform/system.h"

namespace varenta {

TCustomScriptExtract::TCustomScriptExtract(plat::TComponent* AOwner) : TCustomExtract(AOwner) {
    ProgressMax = 20;
    ProgressPos = 0;
}

// Destroying() runs first, and the parser is freed right after it inside this body, not later with
// the other members.
TCustomScriptExtract::~TCustomScriptExtract() {
    Destroying();
    FParser.reset();
}

// Null when no structure is linked, or when the structure's object is not a TObjs, and then
// CreateParser is handed null.
TObjs* TCustomScriptExtract::structureObjs() const {
    return DBStructure() ? dynamic_cast<TObjs*>(DBStructure()->Obj()) : nullptr;
}

void TCustomScriptExtract::SetDBStructure(TCustomDBStructure* Value) {
    // The base stores the link first, so DBStructure() below already answers for Value.
    TCustomExtract::SetDBStructure(Value);
    if (!DBStructure()) {
        FParser.reset();
        return;
    }
    // A relink keeps the parser and hands it the new collection.
    if (!FParser)
        FParser = CreateParser(structureObjs());
    else
        FParser->Objs = structureObjs();
}

void TCustomScriptExtract::Notification(plat::TComponent* AComponent, plat::TOperation Operation) {
    // The check runs on every notification: any notification that leaves the structure unset also
    // drops the parser.
    TCustomExtract::Notification(AComponent, Operation);
    // The structure went away: its parser would point into its freed collection.
    if (!DBStructure()) FParser.reset();
}

bool TCustomScriptExtract::ExtractDatabase() {
    if (!DBStructure() || ScriptFileName.empty() || !FParser) return false;
    // The structure and the lines are cleared before the file check, so a missing file still
    // leaves both empty.
    DBStructure()->Clear();
    FScriptLines.Clear();
    if (!plat::FileExists(ScriptFileName)) {
        ErrorMessage("File not found: " + ScriptFileName);
        return false;
    }
    FScriptLines.LoadFromFile(ScriptFileName);
    // A UTF-8 byte-order mark says how the file is written and is no part of its text (isql-fb skips it too).
    if (FScriptLines.Count() > 0 && FScriptLines[0].rfind("\xEF\xBB\xBF", 0) == 0)
        FScriptLines.SetStrings(0, FScriptLines[0].substr(3));
    FParser->ScriptFile = ScriptFileName;
    // Errors are cleared just before the parse, so ErrorFound reports this run alone.
    FParser->ClearErrors();
    TObjs* objs = structureObjs();
    // Reached only when the structure's object is not a TObjs, and the structure then stays
    // cleared.
    if (!objs) return false;
    FParser->ParseScript(FScriptLines, objs);
    return !FParser->ErrorFound;
}

TIBScriptExtract::TIBScriptExtract(plat::TComponent* AOwner) : TCustomScriptExtract(AOwner) {
    DatabaseType = dbInterBase;
}

TIBScriptExtract::~TIBScriptExtract() = default;

// Each dialect reader differs only in its DatabaseType and the parser class it makes here.
std::unique_ptr<TCustomParser> TIBScriptExtract::CreateParser(TObjs* AObjs) const {
    return std::make_unique<TIbExParser>(AObjs);
}

TSAWScriptExtract::TSAWScriptExtract(plat::TComponent* AOwner) : TCustomScriptExtract(AOwner) {
    DatabaseType = dbSQLAnywhere;
}

TSAWScriptExtract::~TSAWScriptExtract() = default;

std::unique_ptr<TCustomParser> TSAWScriptExtract::CreateParser(TObjs* AObjs) const {
    return std::make_unique<TSAWParser>(AObjs);
}

TMySQLScriptExtract::TMySQLScriptExtract(plat::TComponent* AOwner) : TCustomScriptExtract(AOwner) {
    DatabaseType = dbMySQL;
}

TMySQLScriptExtract::~TMySQLScriptExtract() = default;

std::unique_ptr<TCustomParser> TMySQLScriptExtract::CreateParser(TObjs* AObjs) const {
    return std::make_unique<TMySQLParser>(AObjs);
}

} // namespace varenta

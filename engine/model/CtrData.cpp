// Table constraints: the data model.
#include "engine/model/CtrData.h"

#include "engine/base/ToolSettings.h"
#include "engine/model/Objs.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "platform/text.h"

namespace varenta {

TCtrData::TCtrData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otConstraint;
    ImageIndex = -1;
}

TCtrData::~TCtrData() = default;

std::string TCtrData::Caption() const {
    if (!ConstraintName.empty()) return ConstraintName;
    if (!GeneratedName.empty()) return GeneratedName;
    return GetDefinition();
}

namespace {

const char* ActionWord(plat::Byte Action) {
    switch (Action) {
    case faCascade:
        return "CASCADE";
    case faSetDefault:
        return "SET DEFAULT";
    case faSetNull:
        return "SET NULL";
    default:
        return "";
    }
}

} // namespace

std::string TCtrData::FieldList(const plat::TStringList& Fields) const {
    std::string text;
    for (plat::Integer i = 0; i < Fields.Count(); ++i) {
        if (i > 0) text += ",";
        text += FormatName(Fields.Strings(i));
    }
    return text;
}

std::string TCtrData::GetDefinition() const {
    std::string text = "ALTER TABLE " + FormatName(TableName) + " ADD ";
    if (!ConstraintName.empty()) text += "CONSTRAINT " + FormatName(ConstraintName) + " ";
    const std::string index = IndexClause.empty() ? std::string() : " " + IndexClause;
    switch (Kind) {
    case ckPrimaryKey:
        return text + "PRIMARY KEY (" + FieldList(KeyFields) + ")" + index;
    case ckUnique:
        return text + "UNIQUE (" + FieldList(KeyFields) + ")" + index;
    case ckCheck:
        return text + "CHECK" + EndLineComment(CheckText);
    case ckKey:
        return text + "KEY " + (ObjName.empty() ? std::string() : FormatName(ObjName) + " ") + "(" +
               FieldList(KeyFields) + ")";
    default:
        break;
    }
    text += "FOREIGN KEY (" + FieldList(KeyFields) + ") REFERENCES " + FormatName(RefTableName);
    if (RefFields.Count() > 0) text += "(" + FieldList(RefFields) + ")";
    // Servers of on-disk structure 8 know no referential actions.
    const plat::Integer ods = Objs ? Objs->TargetODSVersion() : 0;
    if (ods <= 0 || ods >= 9) {
        if (OnUpdate != faNone) text += std::string(" ON UPDATE ") + ActionWord(OnUpdate);
        if (OnDelete != faNone) text += std::string(" ON DELETE ") + ActionWord(OnDelete);
    }
    text += index;
    if (CheckOnCommit) text += " CHECK ON COMMIT";
    return text;
}

void TCtrData::DropDependants() {
    // Only keys have users: the foreign keys that reference them go first. The base steps do not apply.
    if (Kind != ckPrimaryKey && Kind != ckUnique) return;
    if (DatabaseType() == dbInterBase) {
        TCustomSQLExec* exec = SQLExec();
        TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
        if (exec && target) exec->AddConnect(target->DbConnectStr());
    }
    // Found from the constraints themselves: a script source records no dependency of a foreign key on the key
    // it references, and the server refuses to drop a key that one still references.
    for (TCtrData* fk : ReferencingForeignKeys()) fk->DropDependDef();
    for (TDependObj* e : Entries(UseIn)) {
        auto* user = dynamic_cast<TCtrData*>(e->DependObj);
        if (user && user != this && user->Kind == ckForeignKey) user->DropDependDef();
    }
}

bool TCtrData::ReferencesKey(const TCtrData& Key) const {
    if (Kind != ckForeignKey || (Key.Kind != ckPrimaryKey && Key.Kind != ckUnique) ||
        !plat::SameText(RefTableName, Key.TableName))
        return false;
    if (RefFields.Count() == 0) return Key.Kind == ckPrimaryKey;
    if (RefFields.Count() != Key.KeyFields.Count()) return false;
    for (plat::Integer i = 0; i < RefFields.Count(); ++i) {
        bool found = false;
        for (plat::Integer j = 0; j < Key.KeyFields.Count() && !found; ++j)
            found = plat::SameText(RefFields.Strings(i), Key.KeyFields.Strings(j));
        if (!found) return false;
    }
    return true;
}

std::vector<TCtrData*> TCtrData::ReferencingForeignKeys() const {
    std::vector<TCtrData*> users;
    auto* objs = dynamic_cast<TObjs*>(Objs);
    if (!objs || (Kind != ckPrimaryKey && Kind != ckUnique)) return users;
    for (TCtrData* ctr : objs->ConstraintsOnOrReferencing(TableName))
        if (ctr != this && !ctr->ObjDropped() && ctr->ReferencesKey(*this)) users.push_back(ctr);
    return users;
}

void TCtrData::AfterDrop() {
    TDbObj::AfterDrop();
    // Whatever made the run drop this constraint, the master's constraint of the same definition (its partner
    // by key) is marked dropped, so that "Create constraints..." writes it again; a constraint the master lacks
    // has no partner and stays dropped.
    if (RefObj) {
        RefObj->SetObjDropped(true);
        return;
    }
    // Not paired by a comparison run (a step run on its own): found by this constraint's key, which is its
    // dialect-1 text unless the text changed since it was added.
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    if (!master || master == Objs) return;
    const std::string text = GetDefinitionDialect1();
    plat::Integer own = -1;
    const bool keyed = Objs->Ctr.Find(text, own) && Objs->Ctr.Objects(own) == this;
    if (!keyed) own = Objs->Ctr.IndexOfObject(this);
    plat::Integer i = -1;
    if (own < 0 || !master->Ctr.Find(Objs->Ctr.Strings(own), i)) return;
    if (auto* key = master->Ctr.ObjectAs<TCtrData>(i); key && key != this) key->SetObjDropped(true);
}

void TCtrData::DropDependDef() {
    if (!ObjDropped() && ConstraintName.empty() && GeneratedName.empty()) {
        if (DropsByLookup()) {
            DropDependants();
            WriteLookupDrop();
            return;
        }
        // Without any name there is no DROP CONSTRAINT to write: say so instead of writing an empty statement.
        WarnNotDropped(AddDropComment());
        return;
    }
    TDbObj::DropDependDef();
}

bool TCtrData::DropsByLookup() const {
    // A script declares such keys without a name; the server named them INTEG_n, which only it knows. Older
    // servers take a system-table delete instead, which Firebird 3 refuses.
    return ConstraintName.empty() && GeneratedName.empty() && Kind != ckCheck && Fb3Forms();
}

std::string TCtrData::LookupDropSQL() const {
    TToolSettings* tool = Varenta();
    const bool dialect3 = !tool || tool->IBServerOptions().SQLDialect == 3;
    // The statement text is itself a literal: the table name quoted as an identifier, then as a literal. In
    // dialect 1 double quotes delimit strings, so no name is quoted there.
    const std::string head =
        QuoteStr("ALTER TABLE " + FormatName(TableName) + " DROP CONSTRAINT " + (dialect3 ? "\"" : ""));
    const std::string name = dialect3 ? "REPLACE(TRIM(N), '\"', '\"\"') || '\"'" : "TRIM(N)";
    const char* kind = Kind == ckPrimaryKey ? "'PRIMARY KEY'" : Kind == ckUnique ? "'UNIQUE'" : "'FOREIGN KEY'";
    std::string text = "EXECUTE BLOCK AS" + CRLF + "DECLARE N CHAR(31);" + CRLF + "BEGIN" + CRLF +
                       "  FOR SELECT C.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS C" + CRLF +
                       "      WHERE C.RDB$RELATION_NAME = " + QuoteStr(TableName) +
                       " AND C.RDB$CONSTRAINT_TYPE = " + kind;
    if (Kind != ckPrimaryKey) {
        // A table may hold several such keys: this one is on exactly these fields in this order.
        text += CRLF + "        AND (SELECT COUNT(*) FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = " +
                "C.RDB$INDEX_NAME) = " + std::to_string(KeyFields.Count());
        for (plat::Integer i = 0; i < KeyFields.Count(); ++i)
            text += CRLF + "        AND EXISTS (SELECT * FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = " +
                    "C.RDB$INDEX_NAME" + CRLF + "          AND S.RDB$FIELD_NAME = " + QuoteStr(KeyFields.Strings(i)) +
                    " AND S.RDB$FIELD_POSITION = " + std::to_string(i) + ")";
    }
    if (Kind == ckForeignKey)
        text += CRLF + "        AND EXISTS (SELECT * FROM RDB$REF_CONSTRAINTS F JOIN RDB$RELATION_CONSTRAINTS K" +
                CRLF + "          ON K.RDB$CONSTRAINT_NAME = F.RDB$CONST_NAME_UQ" + CRLF +
                "          WHERE F.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME AND K.RDB$RELATION_NAME = " +
                QuoteStr(RefTableName) + ")";
    text += CRLF + "      INTO :N DO" + CRLF + "    EXECUTE STATEMENT " + head + " || " + name + ";" + CRLF + "END";
    return text;
}

void TCtrData::WriteLookupDrop() {
    // isql runs the block in its own transaction, not in those of the DDL around it: committed before, the block
    // sees the drops just made (the foreign keys on this key); committed after, the DDL that follows sees the key
    // gone.
    TCustomSQLExec* exec = SQLExec();
    if (exec) exec->Add_Commit();
    WriteDrop(LookupDropSQL(), stProcedure);
    if (exec) exec->Add_Commit();
}

void TCtrData::WriteDrop(const std::string& Text, EStatType Typ) {
    if (TCustomSQLExec* exec = SQLExec())
        if (TStatement* st = exec->Add(Text, Typ, Caption(), DBObjectType(), odbDrop, TableName);
            st && Kind == ckForeignKey)
            st->RefTable = RefTableName;
    SetObjDropped(true);
    NeedDrop = false;
    SetObjCreated(false);
    AfterDrop();
}

TStatement* TCtrData::AddDropComment() const {
    TCustomSQLExec* exec = SQLExec();
    return exec ? exec->AddComment("/* Drop: " + CommentSafe(GetDefinition()) + "*/") : nullptr;
}

void TCtrData::WarnNotDropped(TStatement* Comment) const {
    if (TToolSettings* tool = Varenta())
        tool->WrnScript().AddObject("Unnamed constraint not dropped: " + GetDefinition(), Comment);
}

void TCtrData::CreateDependencies() {
    // The constrained table and fields exist first; nothing else a constraint names is created for it.
    for (TDependObj* e : Entries(UseOf)) {
        TDbObj* used = e->DependObj;
        if (used && (used->ObjType == otTable || used->ObjType == otField)) used->CreateDependDef();
    }
}

std::string TCtrData::GetDropSQL() const {
    const std::string& name = ConstraintName.empty() ? GeneratedName : ConstraintName;
    if (name.empty()) return {};
    return "ALTER TABLE " + FormatName(TableName) + " DROP CONSTRAINT " + FormatName(name);
}

EDBObject TCtrData::DBObjectType() const {
    return DBObjectOfObjType(ObjType, Kind);
}

} // namespace varenta

// Small helpers for round-trip builders: they fill a model the way a live read of Firebird 3 fills it, so a
// builder states only what its DDL says.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"

namespace vtest::build {

// Server field-type numbers (RDB$FIELD_TYPE).
inline constexpr int kSmallInt = 7;
inline constexpr int kInteger = 8;
inline constexpr int kFloat = 10;
inline constexpr int kDate = 12;
inline constexpr int kTime = 13;
inline constexpr int kChar = 14;
inline constexpr int kBigInt = 16;
inline constexpr int kBoolean = 23;
inline constexpr int kDouble = 27;
inline constexpr int kTimeStamp = 35;
inline constexpr int kVarChar = 37;
inline constexpr int kBlob = 261;

// A table as the reader adds it: its name and, when there is one, its description.
inline varenta::TTblData* Table(varenta::TObjs& model, const std::string& name, const std::string& description = {}) {
    auto table = std::make_unique<varenta::TTblData>(&model);
    table->ObjName = name;
    if (!description.empty()) table->SetDescription(description);
    varenta::TTblData* raw = table.get();
    model.Tbl.AddObject(name, table.release());
    return raw;
}

// A table of INTEGER columns as the comparison tests make it by hand: type code, storage size and position only,
// no server type.
inline varenta::TTblData* IntegerTable(varenta::TObjs& model, const std::string& name,
                                       const std::vector<std::string>& fields) {
    varenta::TTblData* table = Table(model, name);
    plat::Integer position = 0;
    for (const std::string& f : fields) {
        varenta::TFldData* field = table->AddField(f);
        field->FieldType = varenta::ftcInteger;
        field->FieldSize = 4;
        field->Position = position++;
    }
    return table;
}

// A column appended in read order: positions, server type and the type code the reader derives from it,
// storage size, and for character types the length and the character set (its default collation dropped).
inline varenta::TFldData* Column(varenta::TTblData* table, const std::string& name, int serverType, int size,
                                 int charLength = 0, const std::string& charset = {}, int charsetId = 0) {
    varenta::TFldData* field = table->AddField(name);
    field->Position = table->FieldCount() - 1;
    field->ServerPosition = field->Position;
    field->ServerType = serverType;
    field->FieldType = varenta::TypeFromServerType(serverType, 3);
    field->FieldSize = size;
    field->Length = charLength;
    if (!charset.empty()) field->SetCharsetCollate(charsetId, charset, 0, charset);
    return field;
}

inline varenta::TFldData* Integer(varenta::TTblData* table, const std::string& name) {
    return Column(table, name, kInteger, 4);
}

// VARCHAR(n) in UTF8, four bytes a character.
inline varenta::TFldData* VarCharUtf8(varenta::TTblData* table, const std::string& name, int length) {
    return Column(table, name, kVarChar, length * 4, length, "UTF8", 4);
}

// CHAR(n) in UTF8.
inline varenta::TFldData* CharUtf8(varenta::TTblData* table, const std::string& name, int length) {
    return Column(table, name, kChar, length * 4, length, "UTF8", 4);
}

// CHAR(n) or VARCHAR(n) in WIN1252, one byte a character.
inline varenta::TFldData* Win1252(varenta::TTblData* table, const std::string& name, int serverType, int length) {
    return Column(table, name, serverType, length, length, "WIN1252", 53);
}

// NUMERIC(p,s) in dialect 3: stored as SMALLINT, INTEGER or BIGINT by precision, sub type 1, negative scale; the
// reader turns it back into NUMERIC with a positive scale.
inline varenta::TFldData* Numeric(varenta::TTblData* table, const std::string& name, int precision, int scale) {
    const int serverType = precision <= 4 ? kSmallInt : precision <= 9 ? kInteger : kBigInt;
    varenta::TFldData* field = Column(table, name, serverType,
                                      serverType == kSmallInt  ? 2
                                      : serverType == kInteger ? 4
                                                               : 8);
    field->FieldType = varenta::ftcNumeric;
    field->SubType = 1;
    field->Precision = precision;
    field->Scale = scale;
    return field;
}

// BLOB SUB_TYPE TEXT in UTF8 with the default segment size.
inline varenta::TFldData* TextBlobUtf8(varenta::TTblData* table, const std::string& name) {
    varenta::TFldData* field = Column(table, name, kBlob, 8);
    field->SubType = 1;
    field->SegmentSize = 80;
    field->SetCharsetCollate(4, "UTF8", 0, "UTF8");
    return field;
}

// NOT NULL, a default as the reader strips it (the literal without the word DEFAULT), a description.
inline varenta::TFldData* NotNull(varenta::TFldData* field) {
    field->Nullable = false;
    return field;
}

// T (ID INTEGER NOT NULL, A INTEGER): the table the cases about procedures read from.
inline varenta::TTblData* CodeTable(varenta::TObjs& model) {
    varenta::TTblData* t = Table(model, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    return t;
}
inline varenta::TFldData* Default(varenta::TFldData* field, const std::string& value) {
    field->DefaultValue = value;
    return field;
}
inline varenta::TFldData* Described(varenta::TFldData* field, const std::string& description) {
    field->SetDescription(description);
    return field;
}

// Adds an object under its dialect-1 text, as the reader does for constraints and grants; a key the list holds
// already keeps its first object, and nil is returned.
template <class T> T* AddByText(plat::TStringList& list, std::unique_ptr<T> obj) {
    const plat::Integer before = list.Count();
    list.AddObject(obj->GetDefinitionDialect1(), obj.get());
    return list.Count() > before ? obj.release() : nullptr;
}

// A constraint as the reader adds it, all of its fields set first: under its dialect-1 text; a server-made
// name (INTEG_n, which the server numbers in DDL order, NOT NULL constraints included) only as GeneratedName.
inline varenta::TCtrData* AddRead(varenta::TObjs& model, std::unique_ptr<varenta::TCtrData> ctr,
                                  const std::string& name) {
    ctr->ObjName = name;
    if (name.rfind("INTEG_", 0) == 0)
        ctr->GeneratedName = name;
    else
        ctr->ConstraintName = name;
    return AddByText(model.Ctr, std::move(ctr));
}

// The index clause as the reader makes it: for a key whose index is not named like the key, or is descending.
inline std::string UsingIndex(const std::string& index, bool descending = false) {
    return std::string("USING ") + (descending ? "DESC " : "") + "INDEX " + index;
}

// A primary key (ckPrimaryKey) or unique constraint (ckUnique).
inline varenta::TCtrData* Key(varenta::TObjs& model, plat::Byte kind, const std::string& table, const std::string& name,
                              const std::vector<std::string>& fields, const std::string& indexClause = {}) {
    auto ctr = std::make_unique<varenta::TCtrData>(&model);
    ctr->Kind = kind;
    ctr->TableName = table;
    for (const std::string& f : fields) ctr->KeyFields.Add(f);
    ctr->IndexClause = indexClause;
    return AddRead(model, std::move(ctr), name);
}

inline varenta::TCtrData* ForeignKey(varenta::TObjs& model, const std::string& table, const std::string& name,
                                     const std::vector<std::string>& fields, const std::string& refTable,
                                     const std::vector<std::string>& refFields, plat::Byte onUpdate = 0,
                                     plat::Byte onDelete = 0, const std::string& indexClause = {}) {
    auto ctr = std::make_unique<varenta::TCtrData>(&model);
    ctr->Kind = varenta::ckForeignKey;
    ctr->TableName = table;
    for (const std::string& f : fields) ctr->KeyFields.Add(f);
    ctr->RefTableName = refTable;
    for (const std::string& f : refFields) ctr->RefFields.Add(f);
    ctr->OnUpdate = onUpdate;
    ctr->OnDelete = onDelete;
    ctr->IndexClause = indexClause;
    return AddRead(model, std::move(ctr), name);
}

// A check as the reader takes it: the trigger source without the word CHECK, trimmed.
inline varenta::TCtrData* Check(varenta::TObjs& model, const std::string& table, const std::string& name,
                                const std::string& text) {
    auto ctr = std::make_unique<varenta::TCtrData>(&model);
    ctr->Kind = varenta::ckCheck;
    ctr->TableName = table;
    ctr->CheckText = text;
    return AddRead(model, std::move(ctr), name);
}

// An index on table fields, or on an expression as stored (with its parentheses).
inline varenta::TIdxData* Index(varenta::TObjs& model, const std::string& name, const std::string& table,
                                const std::vector<std::string>& segments, bool unique = false,
                                bool descending = false) {
    auto idx = std::make_unique<varenta::TIdxData>(&model);
    idx->ObjName = name;
    idx->TableName = table;
    idx->Unique = unique;
    idx->Descending = descending;
    for (const std::string& s : segments) idx->AddSegment(s);
    idx->SegmentCount = static_cast<plat::Integer>(segments.size());
    varenta::TIdxData* raw = idx.get();
    model.Idx.AddObject(name, idx.release());
    return raw;
}
inline varenta::TIdxData* ExpressionIndex(varenta::TObjs& model, const std::string& name, const std::string& table,
                                          const std::string& expression, bool descending = false) {
    varenta::TIdxData* idx = Index(model, name, table, {}, false, descending);
    idx->ComputedBy = expression;
    idx->SegmentCount = 1;
    return idx;
}

inline varenta::TExcData* Exception(varenta::TObjs& model, const std::string& name, const std::string& message,
                                    const std::string& description = {}) {
    auto exc = std::make_unique<varenta::TExcData>(&model);
    exc->ObjName = name;
    exc->Message = message;
    if (!description.empty()) exc->SetDescription(description);
    varenta::TExcData* raw = exc.get();
    model.Exc.AddObject(name, exc.release());
    return raw;
}

inline varenta::TGnrData* Generator(varenta::TObjs& model, const std::string& name) {
    auto gen = std::make_unique<varenta::TGnrData>(&model);
    gen->ObjName = name;
    varenta::TGnrData* raw = gen.get();
    model.Gnr.AddObject(name, gen.release());
    return raw;
}

// A role the test user made: its owner is SYSDBA.
inline varenta::TRolData* Role(varenta::TObjs& model, const std::string& name) {
    auto role = std::make_unique<varenta::TRolData>(&model);
    role->ObjName = name;
    role->OwnerName = "SYSDBA";
    varenta::TRolData* raw = role.get();
    model.Rol.AddObject(name, role.release());
    return raw;
}

// Privileges on a table (object type 0) or procedure (5), as the reader groups them: one grant per grantee and
// grant option. WITH ADMIN OPTION is stored as 2 and read as 1: models use 1. With columns, a column privilege
// (UPDATE or REFERENCES): one grant per privilege, grantee and grant option, the columns in the system
// collation's order.
inline varenta::TGntData* Grant(varenta::TObjs& model, plat::Byte privileges, const std::string& object,
                                const std::string& grantee, int granteeType = varenta::gtUser, int grantOption = 0,
                                int objectType = 0, const std::vector<std::string>& columns = {}) {
    auto gnt = std::make_unique<varenta::TGntData>(&model);
    gnt->Privileges = privileges;
    gnt->ObjectName = object;
    gnt->ObjectType = objectType;
    gnt->Grantee = grantee;
    gnt->GranteeType = granteeType;
    gnt->GrantOption = grantOption;
    for (const std::string& column : columns) gnt->AddColumn(column);
    return AddByText(model.Gnt, std::move(gnt));
}
inline varenta::TGntData* ColumnGrant(varenta::TObjs& model, plat::Byte privilege, const std::string& object,
                                      const std::string& grantee, const std::vector<std::string>& columns,
                                      int granteeType = varenta::gtUser, int grantOption = 0) {
    return Grant(model, privilege, object, grantee, granteeType, grantOption, 0, columns);
}
inline varenta::TGntData* Membership(varenta::TObjs& model, const std::string& role, const std::string& user,
                                     int adminOption = 0) {
    return Grant(model, 0, role, user, varenta::gtUser, adminOption, varenta::gtRole);
}

// A view as the reader adds it: its query as stored (everything after AS) and its column names.
inline varenta::TViwData* View(varenta::TObjs& model, const std::string& name, const std::string& select,
                               std::initializer_list<std::string> columns) {
    auto view = std::make_unique<varenta::TViwData>(&model);
    view->ObjName = name;
    view->SelectText = select;
    for (const std::string& c : columns) view->AddColumn(c);
    varenta::TViwData* raw = view.get();
    model.Viw.AddObject(name, view.release());
    return raw;
}

// A procedure body as stored: Statements inside BEGIN … END on lines of their own. A trigger's body starts with
// AS: "AS" + Block(…).
inline std::string Block(const std::string& statements) {
    return "\nBEGIN\n  " + statements + "\nEND";
}

// A procedure as the reader adds it: its body as stored (everything after AS), trimmed as the reader trims it.
inline varenta::TPrcData* Procedure(varenta::TObjs& model, const std::string& name, const std::string& body) {
    auto procedure = std::make_unique<varenta::TPrcData>(&model);
    procedure->ObjName = name;
    procedure->Body = body.substr(std::min(body.size(), body.find_first_not_of(" \r\n")));
    varenta::TPrcData* raw = procedure.get();
    model.Prc.AddObject(name, procedure.release());
    return raw;
}

// INTEGER parameters in declaration order.
inline varenta::TFldData* IntegerParam(varenta::TPrcData* procedure, const std::string& name, bool output = false) {
    varenta::TFldData* param = output ? procedure->AddOutParam(name) : procedure->AddInParam(name);
    param->ServerType = kInteger;
    param->FieldType = varenta::TypeFromServerType(kInteger, 3);
    param->FieldSize = 4;
    return param;
}

// A VARCHAR(n) parameter in UTF8.
inline varenta::TFldData* VarCharParamUtf8(varenta::TPrcData* procedure, const std::string& name, int length,
                                           bool output = false) {
    varenta::TFldData* param = output ? procedure->AddOutParam(name) : procedure->AddInParam(name);
    param->ServerType = kVarChar;
    param->FieldType = varenta::ftcVarChar;
    param->FieldSize = length * 4;
    param->Length = length;
    param->SetCharsetCollate(4, "UTF8", 0, "UTF8");
    return param;
}

// A parameter typed by a domain of the model (added after it) as the reader reads it: the domain's type, then type
// code '#' and the domain's name; with typeOf declared TYPE OF the domain.
inline varenta::TFldData* DomainParam(varenta::TObjs& model, varenta::TPrcData* procedure, const std::string& name,
                                      const std::string& domainName, bool output = false, bool typeOf = false) {
    const varenta::TDmnData* domain = model.FindDomain(domainName);
    const varenta::TFldData& type = *domain->FieldData;
    varenta::TFldData* param = output ? procedure->AddOutParam(name) : procedure->AddInParam(name);
    param->ServerType = type.ServerType;
    param->FieldSize = type.FieldSize;
    param->Length = type.Length;
    param->CharSet = type.CharSet;
    param->CharSetId = type.CharSetId;
    param->FieldType = varenta::ftcDomain;
    param->DomainName = domain->ObjName;
    param->DomainIndex = model.Dmn.IndexOf(domain->ObjName);
    param->TypeOf = typeOf;
    return param;
}

// An INTEGER parameter declared TYPE OF COLUMN table.column (of an INTEGER column).
inline varenta::TFldData* TypeOfColumnParam(varenta::TPrcData* procedure, const std::string& name,
                                            const std::string& table, const std::string& column) {
    varenta::TFldData* param = IntegerParam(procedure, name);
    param->TypeOfRelation = table;
    param->TypeOfField = column;
    return param;
}

// A global temporary table: OnCommit ocDeleteRows or ocPreserveRows.
inline varenta::TTblData* TemporaryTable(varenta::TObjs& model, const std::string& name, plat::Byte onCommit) {
    varenta::TTblData* table = Table(model, name);
    table->GlobalTemporary = true;
    table->OnCommit = onCommit;
    return table;
}

// An array column or domain type: its dimensions as the reader writes them, e.g. "[5, 0:2]".
inline varenta::TFldData* Dimensions(varenta::TFldData* field, const std::string& dimensions) {
    field->Dimensions = dimensions;
    return field;
}

// A trigger as the reader adds it: its body as stored (from AS on), the server's type code and position.
inline varenta::TTrgData* Trigger(varenta::TObjs& model, const std::string& name, const std::string& relation, int type,
                                  int position, const std::string& body, bool active = true) {
    auto trigger = std::make_unique<varenta::TTrgData>(&model);
    trigger->ObjName = name;
    trigger->RelationName = relation;
    trigger->TriggerType = type;
    trigger->Position = position;
    trigger->Active = active;
    trigger->Body = body;
    varenta::TTrgData* raw = trigger.get();
    model.Trg.AddObject(name, trigger.release());
    return raw;
}

// A domain as the reader adds it, its type descriptor filled like a column's (server type, type code, storage size,
// character length and set). The attributes follow with the field helpers on FieldData: NotNull, Default, Check.
inline varenta::TDmnData* Domain(varenta::TObjs& model, const std::string& name, int serverType, int size,
                                 int charLength = 0, const std::string& charset = {}, int charsetId = 0) {
    auto domain = std::make_unique<varenta::TDmnData>(&model);
    domain->ObjName = name;
    varenta::TFldData* type = domain->FieldData.get();
    type->ServerType = serverType;
    type->FieldType = varenta::TypeFromServerType(serverType, 3);
    type->FieldSize = size;
    type->Length = charLength;
    if (!charset.empty()) type->SetCharsetCollate(charsetId, charset, 0, charset);
    varenta::TDmnData* raw = domain.get();
    model.Dmn.AddObject(name, domain.release());
    return raw;
}

// A VARCHAR(n) domain in UTF8.
inline varenta::TDmnData* VarCharDomainUtf8(varenta::TObjs& model, const std::string& name, int length) {
    return Domain(model, name, kVarChar, length * 4, length, "UTF8", 4);
}

// The check of a domain as the reader strips it: the text after the word CHECK, e.g. "(VALUE > 0)".
inline varenta::TFldData* Check(varenta::TFldData* field, const std::string& check) {
    field->Check = check;
    return field;
}

// A column typed by a domain (added after every domain of the model): type code '#', the domain's name and
// position, its type read through the domain, and the domain's default when the column has none of its own.
inline varenta::TFldData* DomainColumn(varenta::TObjs& model, varenta::TTblData* table, const std::string& name,
                                       const std::string& domainName, const std::string& ownDefault = {}) {
    const varenta::TDmnData* domain = model.FindDomain(domainName);
    const varenta::TFldData& type = *domain->FieldData;
    varenta::TFldData* field = Column(table, name, type.ServerType, type.FieldSize, type.Length);
    field->CharSet = type.CharSet;
    field->CharSetId = type.CharSetId;
    field->FieldType = varenta::ftcDomain;
    field->DomainName = domain->ObjName;
    field->DomainIndex = model.Dmn.IndexOf(domain->ObjName);
    field->DefaultValue = ownDefault.empty() ? type.DefaultValue : ownDefault;
    return field;
}

// An external function as the reader adds it; arguments and result follow with Argument and Returns.
inline varenta::TUdfData* Function(varenta::TObjs& model, const std::string& name, const std::string& entryPoint,
                                   const std::string& module) {
    auto udf = std::make_unique<varenta::TUdfData>(&model);
    udf->ObjName = name;
    udf->EntryPoint = entryPoint;
    udf->ModuleName = module;
    varenta::TUdfData* raw = udf.get();
    model.Udf.AddObject(name, udf.release());
    return raw;
}

// Fills an argument or result descriptor from a server type and size (no character types here).
inline varenta::TFldData* FunctionType(varenta::TFldData* field, int serverType, int size) {
    field->ServerType = serverType;
    field->FieldType = varenta::TypeFromServerType(serverType, 3);
    field->FieldSize = size;
    return field;
}

// An argument passed by reference (the reader gives arguments no name).
inline varenta::TFldData* Argument(varenta::TUdfData* udf, int serverType, int size) {
    return FunctionType(udf->AddArgument({}), serverType, size);
}

// The result, returned by value.
inline varenta::TFldData* ReturnsByValue(varenta::TUdfData* udf, int serverType, int size) {
    varenta::TFldData* result = FunctionType(udf->Result.get(), serverType, size);
    result->ByValue = true;
    return result;
}

} // namespace vtest::build

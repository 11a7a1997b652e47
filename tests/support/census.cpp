// The structure census and its invariant check.
#include "tests/support/census.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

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
#include "parsers/CustomParser.h"

namespace vtest {

using namespace varenta;

namespace {

// Quotes a string SQL-style with doubled single quotes and keeps it on one printable line:
// backslash, CR, LF and tab become two-character escapes, and any other byte below 0x20 or from
// 0x7F up becomes \xHH. So "a'b" plus a newline gives 'a''b\n', and byte 0xE9 gives \xE9. Bytes
// are read as unsigned char so that those above 0x7F compare as large values.
std::string Quoted(const std::string& S) {
    std::string out = "'";
    for (unsigned char c : S) {
        switch (c) {
        case '\'':
            out += "''";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "'";
}

// The Value overloads choose the printed form by type: strings quoted, bool as true or false,
// other arithmetic types through long long.
std::string Value(const std::string& S) {
    return Quoted(S);
}
std::string Value(bool B) {
    return B ? "true" : "false";
}
// Excluding bool leaves the bool overload as its only match; fractions are dropped, so 2.7 prints
// as 2.
template <class T> std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, std::string> Value(T V) {
    return std::to_string(static_cast<long long>(V));
}

// Kinds without a name here print as their number, as does any value the switch does not list.
std::string KindName(plat::Integer ObjType) {
    switch (ObjType) {
    case otDomain:
        return "DOMAIN";
    case otTable:
        return "TABLE";
    case otField:
        return "FIELD";
    case otView:
        return "VIEW";
    case otIndex:
        return "INDEX";
    case otProcedure:
        return "PROCEDURE";
    case otTrigger:
        return "TRIGGER";
    case otGenerator:
        return "GENERATOR";
    case otException:
        return "EXCEPTION";
    case otFunction:
        return "FUNCTION";
    case otRole:
        return "ROLE";
    case otGrant:
        return "GRANT";
    case otConstraint:
        return "CONSTRAINT";
    default:
        return std::to_string(ObjType);
    }
}

// Builds census text in out, writing for each object only the fields that differ from those of a
// freshly constructed object of its type, so the text lists just what was set.
class Writer {
public:
    std::ostringstream out;

    // Both values deduce the same T, so a default must be given as the exact type, as the Columns
    // call does with std::string(); equal values print nothing, so a field left at its default
    // does not appear.
    template <class T> void Field(int Indent, const char* Name, const T& Value_, const T& Default) {
        if (Value_ == Default) return;
        out << std::string(static_cast<std::size_t>(Indent), ' ') << Name << '=' << Value(Value_) << '\n';
    }

    // The TDbObj fields, compared against the default object the caller built for the same type.
    void Base(int In, const TDbObj& O, const TDbObj& D) {
        Field(In, "Description", O.Description, D.Description);
        Field(In, "SysName", O.SysName, D.SysName);
        Field(In, "ObjType", O.ObjType, D.ObjType);
        Field(In, "ObjName", O.ObjName, D.ObjName);
        Field(In, "ImageIndex", O.ImageIndex, D.ImageIndex);
        Field(In, "Line", O.Line, D.Line);
    }

    // One line per dependency, e.g. "UseOf TABLE T1 COL1"; the field name is left out when empty,
    // and entries for which ObjectAs yields no TDependObj are skipped.
    void Depends(int In, const TDbObj& O) {
        for (plat::Integer i = 0; i < O.UseOf.Count(); ++i) {
            auto* e = O.UseOf.ObjectAs<TDependObj>(i);
            if (!e) continue;
            out << std::string(static_cast<std::size_t>(In), ' ') << "UseOf " << KindName(e->ObjType) << ' '
                << e->ObjName;
            if (!e->FieldName.empty()) out << ' ' << e->FieldName;
            out << '\n';
        }
    }

    // Field data is compared against TFldData(nullptr); enum values follow as a nested list and
    // the field's own dependencies come last, so the order of lines is fixed.
    void Fld(int In, const TFldData& O) {
        const TFldData D(nullptr);
        Base(In, O, D);
        Field(In, "DefaultValue", O.DefaultValue, D.DefaultValue);
        Field(In, "FieldType", O.FieldType, D.FieldType);
        Field(In, "FieldSize", O.FieldSize, D.FieldSize);
        Field(In, "Length", O.Length, D.Length);
        Field(In, "ServerType", O.ServerType, D.ServerType);
        Field(In, "Precision", O.Precision, D.Precision);
        Field(In, "Scale", O.Scale, D.Scale);
        Field(In, "Nullable", O.Nullable, D.Nullable);
        Field(In, "DefaultUser", O.DefaultUser, D.DefaultUser);
        Field(In, "Position", O.Position, D.Position);
        Field(In, "ServerPosition", O.ServerPosition, D.ServerPosition);
        Field(In, "Unsigned", O.Unsigned, D.Unsigned);
        Field(In, "Zerofill", O.Zerofill, D.Zerofill);
        Field(In, "Binary", O.Binary, D.Binary);
        Field(In, "AutoIncrement", O.AutoIncrement, D.AutoIncrement);
        Field(In, "DomainIndex", O.DomainIndex, D.DomainIndex);
        Field(In, "DomainName", O.DomainName, D.DomainName);
        Field(In, "TblName", O.TblName, D.TblName);
        Field(In, "PrcName", O.PrcName, D.PrcName);
        Field(In, "CharSet", O.CharSet, D.CharSet);
        Field(In, "CharSetId", O.CharSetId, D.CharSetId);
        Field(In, "ComputedSource", O.ComputedSource, D.ComputedSource);
        Field(In, "ComputedTyped", O.ComputedTyped, D.ComputedTyped);
        Field(In, "Check", O.Check, D.Check);
        Field(In, "Collation", O.Collation, D.Collation);
        Field(In, "CollationId", O.CollationId, D.CollationId);
        Field(In, "SubType", O.SubType, D.SubType);
        Field(In, "SubTypeName", O.SubTypeName, D.SubTypeName);
        Field(In, "SegmentSize", O.SegmentSize, D.SegmentSize);
        Field(In, "ParamMode", O.ParamMode, D.ParamMode);
        Field(In, "ByValue", O.ByValue, D.ByValue);
        Field(In, "ByDescriptor", O.ByDescriptor, D.ByDescriptor);
        Field(In, "PassNull", O.PassNull, D.PassNull);
        Field(In, "ParamNo", O.ParamNo, D.ParamNo);
        Field(In, "SortOrder", O.SortOrder, D.SortOrder);
        Field(In, "Dimensions", O.Dimensions, D.Dimensions);
        Field(In, "TypeOf", O.TypeOf, D.TypeOf);
        Field(In, "TypeOfRelation", O.TypeOfRelation, D.TypeOfRelation);
        Field(In, "TypeOfField", O.TypeOfField, D.TypeOfField);
        List(In, "EnumValues", O.EnumValues);
        Depends(In, O);
    }

    // A nested list: its name, then each entry's key and its fields one level deeper.
    void List(int In, const char* Name, const plat::TStringList& L) {
        // An empty list prints nothing, not even its name; keys go two spaces deeper than the
        // name, and a key's field data, when it is a TFldData, goes four deeper.
        if (L.Count() == 0) return;
        const std::string pad(static_cast<std::size_t>(In), ' ');
        out << pad << Name << '\n';
        for (plat::Integer i = 0; i < L.Count(); ++i) {
            out << pad << "  " << L.Strings(i) << '\n';
            if (auto* f = L.ObjectAs<TFldData>(i)) Fld(In + 4, *f);
        }
    }

    // The first dynamic_cast that succeeds picks the branch, so an object matching several casts
    // is written as the earliest; types with no branch get only their base fields. Each branch
    // builds its default from the same type so that Field compares like with like.
    void Object(const TDbObj& Obj) {
        const int In = 2;
        if (auto* o = dynamic_cast<const TDmnData*>(&Obj)) {
            const TDmnData d(nullptr);
            Base(In, *o, d);
            // Domain field data and function results are written one level deeper under a heading.
            out << "  FieldData\n";
            Fld(In + 2, *o->FieldData);
        } else if (auto* o = dynamic_cast<const TUdfData*>(&Obj)) {
            const TUdfData d(nullptr);
            Base(In, *o, d);
            Field(In, "EntryPoint", o->EntryPoint, d.EntryPoint);
            Field(In, "ModuleName", o->ModuleName, d.ModuleName);
            Field(In, "FreeIt", o->FreeIt, d.FreeIt);
            List(In, "Arguments", o->Arguments);
            out << "  Result\n";
            Fld(In + 2, *o->Result);
        } else if (auto* o = dynamic_cast<const TTrgData*>(&Obj)) {
            const TTrgData d(nullptr);
            Base(In, *o, d);
            Field(In, "RelationName", o->RelationName, d.RelationName);
            Field(In, "Body", o->Body, d.Body);
            Field(In, "SourceBody", o->SourceBody, d.SourceBody);
            Field(In, "Active", o->Active, d.Active);
            Field(In, "Timing", o->Timing, d.Timing);
            Field(In, "Events", o->Events, d.Events);
            Field(In, "Position", o->Position, d.Position);
            Field(In, "TriggerType", o->TriggerType, d.TriggerType);
        } else if (auto* o = dynamic_cast<const TPrcData*>(&Obj)) {
            const TPrcData d(nullptr);
            Base(In, *o, d);
            Field(In, "Body", o->Body, d.Body);
            Field(In, "IsFunction", o->IsFunction, d.IsFunction);
            List(In, "InParams", o->InParams);
            List(In, "OutParams", o->OutParams);
        } else if (auto* o = dynamic_cast<const TTblData*>(&Obj)) {
            const TTblData d(nullptr);
            Base(In, *o, d);
            Field(In, "ExternalFile", o->ExternalFile, d.ExternalFile);
            Field(In, "GlobalTemporary", o->GlobalTemporary, d.GlobalTemporary);
            Field(In, "OnCommit", o->OnCommit, d.OnCommit);
            List(In, "Fields", o->Fields);
        } else if (auto* o = dynamic_cast<const TExcData*>(&Obj)) {
            const TExcData d(nullptr);
            Base(In, *o, d);
            Field(In, "Message", o->Message, d.Message);
        } else if (auto* o = dynamic_cast<const TGnrData*>(&Obj)) {
            const TGnrData d(nullptr);
            Base(In, *o, d);
            Field(In, "Value", o->Value, d.Value);
        } else if (auto* o = dynamic_cast<const TIdxData*>(&Obj)) {
            const TIdxData d(nullptr);
            Base(In, *o, d);
            Field(In, "Unique", o->Unique, d.Unique);
            Field(In, "Descending", o->Descending, d.Descending);
            Field(In, "TableName", o->TableName, d.TableName);
            Field(In, "Active", o->Active, d.Active);
            Field(In, "ComputedBy", o->ComputedBy, d.ComputedBy);
            Field(In, "SegmentCount", o->SegmentCount, d.SegmentCount);
            List(In, "Segments", o->Segments);
        } else if (auto* o = dynamic_cast<const TViwData*>(&Obj)) {
            const TViwData d(nullptr);
            Base(In, *o, d);
            Field(In, "SelectText", o->SelectText, d.SelectText);
            List(In, "Columns", o->Columns);
        } else if (auto* o = dynamic_cast<const TRolData*>(&Obj)) {
            const TRolData d(nullptr);
            Base(In, *o, d);
            Field(In, "OwnerName", o->OwnerName, d.OwnerName);
        } else if (auto* o = dynamic_cast<const TGntData*>(&Obj)) {
            const TGntData d(nullptr);
            Base(In, *o, d);
            Field(In, "GrantText", o->GrantText, d.GrantText);
            Field(In, "Privileges", o->Privileges, d.Privileges);
            Field(In, "Grantee", o->Grantee, d.Grantee);
            Field(In, "GranteeType", o->GranteeType, d.GranteeType);
            Field(In, "ObjectName", o->ObjectName, d.ObjectName);
            Field(In, "ObjectType", o->ObjectType, d.ObjectType);
            Field(In, "GrantOption", o->GrantOption, d.GrantOption);
            std::string columns;
            // Columns are joined with commas, {"A","B"} giving "A,B", and printed only when there
            // is at least one.
            for (const std::string& c : o->Columns) columns += (columns.empty() ? "" : ",") + c;
            Field(In, "Columns", columns, std::string());
        } else if (auto* o = dynamic_cast<const TCtrData*>(&Obj)) {
            const TCtrData d(nullptr);
            Base(In, *o, d);
            Field(In, "ConstraintName", o->ConstraintName, d.ConstraintName);
            Field(In, "GeneratedName", o->GeneratedName, d.GeneratedName);
            Field(In, "CheckText", o->CheckText, d.CheckText);
            Field(In, "Kind", o->Kind, d.Kind);
            Field(In, "TableName", o->TableName, d.TableName);
            List(In, "KeyFields", o->KeyFields);
            Field(In, "RefTableName", o->RefTableName, d.RefTableName);
            List(In, "RefFields", o->RefFields);
            Field(In, "OnUpdate", o->OnUpdate, d.OnUpdate);
            Field(In, "OnDelete", o->OnDelete, d.OnDelete);
            Field(In, "IndexClause", o->IndexClause, d.IndexClause);
            Field(In, "CheckOnCommit", o->CheckOnCommit, d.CheckOnCommit);
        } else {
            const TDbObj d(nullptr);
            Base(In, Obj, d);
        }
        // Dependencies of the object itself come after every branch; those of nested fields were
        // already written by Fld.
        Depends(In, Obj);
    }
};

// A kind list with its census label; the pointer refers into the TObjs given to KindLists.
struct NamedList {
    const char* Name;
    const plat::TStringList* List;
};

// The twelve kind lists in a fixed order, shared by Census and CheckStructure so both walk the
// same lists in the same way.
std::vector<NamedList> KindLists(const TObjs& O) {
    return {{"Dmn", &O.Dmn}, {"Udf", &O.Udf}, {"Trg", &O.Trg}, {"Prc", &O.Prc}, {"Tbl", &O.Tbl}, {"Exc", &O.Exc},
            {"Gnr", &O.Gnr}, {"Idx", &O.Idx}, {"Viw", &O.Viw}, {"Rol", &O.Rol}, {"Gnt", &O.Gnt}, {"Ctr", &O.Ctr}};
}

std::string BaseName(const std::string& Path) {
    // Both slash and backslash count as separators: "dir\\a.sql" and "dir/a.sql" give "a.sql", and
    // a path with neither is kept whole.
    const std::size_t slash = Path.find_last_of("/\\");
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Every object the collection owns, nested ones included (fields, parameters, arguments, key entries).
void Collect(const TDbObj* Obj, std::set<const TDbObj*>& Owned) {
    // A failed insert means the object was already seen, which ends the walk there and stops
    // shared or cyclic references from recursing forever; null pointers are skipped. The casts
    // below are separate ifs, so an object matching several types has all of their nested lists
    // walked.
    if (!Obj || !Owned.insert(Obj).second) return;
    auto nested = [&](const plat::TStringList& L) {
        for (plat::Integer i = 0; i < L.Count(); ++i) Collect(dynamic_cast<const TDbObj*>(L.Objects(i)), Owned);
    };
    if (auto* o = dynamic_cast<const TDmnData*>(Obj)) Collect(o->FieldData.get(), Owned);
    if (auto* o = dynamic_cast<const TUdfData*>(Obj)) {
        nested(o->Arguments);
        Collect(o->Result.get(), Owned);
    }
    if (auto* o = dynamic_cast<const TPrcData*>(Obj)) {
        nested(o->InParams);
        nested(o->OutParams);
    }
    if (auto* o = dynamic_cast<const TTblData*>(Obj)) nested(o->Fields);
    if (auto* o = dynamic_cast<const TIdxData*>(Obj)) nested(o->Segments);
    if (auto* o = dynamic_cast<const TViwData*>(Obj)) nested(o->Columns);
    if (auto* o = dynamic_cast<const TCtrData*>(Obj)) {
        nested(o->KeyFields);
        nested(o->RefFields);
    }
}

} // namespace

// Writes a line-based text snapshot of the collection: a header line, the script's base name
// (empty without a parser), the connection settings, the parser errors, then each kind list's
// count and entries with their non-default fields.
std::string Census(const TObjs& O, const TCustomParser* Parser) {
    Writer w;
    auto& out = w.out;
    out << "census 1\n";
    out << "source " << (Parser ? BaseName(Parser->ScriptFile) : std::string()) << '\n';
    out << "connection\n";
    out << "  DatabaseName=" << Quoted(O.DatabaseName) << '\n';
    out << "  DbCharSet=" << Quoted(O.DbCharSet) << '\n';
    // Only when set, so that the goldens of scripts without SET NAMES stay as they were.
    if (!O.TextCharSet.empty()) out << "  TextCharSet=" << Quoted(O.TextCharSet) << '\n';
    if (!O.DbDescription.empty()) out << "  DbDescription=" << Quoted(O.DbDescription) << '\n';
    out << "  PageSize=" << O.PageSize << '\n';
    out << "  UserName=" << Quoted(O.UserName) << '\n';
    out << "  Password=" << Quoted(O.Password) << '\n';
    out << "  RoleName=" << Quoted(O.RoleName) << '\n';
    out << "  SqlDialect=" << O.SqlDialect << '\n';
    out << "  TermString=" << Quoted(O.TermString) << '\n';
    if (Parser) {
        out << "errors " << Parser->ErrorCount << " reported " << Parser->ReportCount << '\n';
        // Only the first 20 errors are listed; the line above still gives the totals.
        for (std::size_t i = 0; i < Parser->Errors.size() && i < 20; ++i) {
            const TErrData& e = *Parser->Errors[i];
            out << "  " << e.Line << ':' << e.Position << ' ' << e.Text << '\n';
        }
    }
    for (const NamedList& kind : KindLists(O)) {
        out << kind.Name << ' ' << kind.List->Count() << '\n';
        // Each entry's key goes on its own line after one space, and its fields follow at indent 2
        // through Writer::Object; an entry without a TDbObj shows the key alone.
        for (plat::Integer i = 0; i < kind.List->Count(); ++i) {
            out << ' ' << kind.List->Strings(i) << '\n';
            if (auto* obj = dynamic_cast<const TDbObj*>(kind.List->Objects(i))) w.Object(*obj);
        }
    }
    // The by-kind constraint lists print only their counts, which CheckStructure expects to be 0.
    out << "Prk " << O.Prk.Count() << "\nFrk " << O.Frk.Count() << "\nUnq " << O.Unq.Count() << "\nChk "
        << O.Chk.Count() << '\n';
    out << "refused " << O.Refused.Count() << '\n';
    for (plat::Integer i = 0; i < O.Refused.Count(); ++i) {
        auto* obj = dynamic_cast<const TDbObj*>(O.Refused.Objects(i));
        // Refused entries whose object is not a TDbObj print their kind as "?".
        out << ' ' << (obj ? KindName(obj->ObjType) : std::string("?")) << ' ' << O.Refused.Strings(i) << '\n';
    }
    return out.str();
}

// Returns one line per broken rule, empty when all hold: kind lists strictly ascending by their
// own CompareStrings, the by-kind constraint lists empty, each dependency pointing to an object
// the collection owns and mirrored by a UseIn entry, and ErrorFound agreeing with ErrorCount.
std::vector<std::string> CheckStructure(const TObjs& O, const TCustomParser* Parser) {
    std::vector<std::string> broken;
    std::set<const TDbObj*> owned;
    for (const NamedList& kind : KindLists(O)) {
        const plat::TStringList& list = *kind.List;
        for (plat::Integer i = 0; i < list.Count(); ++i) {
            // A comparison of 0 flags equal neighbours, so "A","A" is reported as a duplicate at
            // A, and a descending pair is reported as out of order.
            if (i > 0 && list.CompareStrings(list.Strings(i - 1), list.Strings(i)) >= 0)
                broken.push_back(std::string(kind.Name) + ": out of order or duplicate at " + list.Strings(i));
            Collect(dynamic_cast<const TDbObj*>(list.Objects(i)), owned);
        }
    }
    // Refused objects count as owned too, so dependencies on them are not reported.
    for (plat::Integer i = 0; i < O.Refused.Count(); ++i)
        Collect(dynamic_cast<const TDbObj*>(O.Refused.Objects(i)), owned);
    if (O.Prk.Count() || O.Frk.Count() || O.Unq.Count() || O.Chk.Count())
        broken.push_back("a list of constraints by kind is filled");
    // owned is ordered by address, so the order of messages from this loop can vary between runs.
    for (const TDbObj* obj : owned) {
        for (plat::Integer i = 0; i < obj->UseOf.Count(); ++i) {
            auto* e = obj->UseOf.ObjectAs<TDependObj>(i);
            // continue skips the later checks, which would dereference the missing object.
            if (!e || !e->DependObj) {
                broken.push_back(obj->ObjName + ": UseOf entry without object");
                continue;
            }
            if (!owned.count(e->DependObj))
                broken.push_back(obj->ObjName + ": uses an object the collection does not own: " + e->ObjName);
            bool mirrored = false;
            // The mirror must point back at this object with the same field name; a UseIn entry
            // for another field of the same object does not count.
            for (plat::Integer j = 0; j < e->DependObj->UseIn.Count() && !mirrored; ++j) {
                auto* back = e->DependObj->UseIn.ObjectAs<TDependObj>(j);
                mirrored = back && back->DependObj == obj && back->FieldName == e->FieldName;
            }
            if (!mirrored) broken.push_back(obj->ObjName + ": UseOf " + e->ObjName + " has no UseIn entry");
        }
    }
    // ErrorFound must be true exactly when at least one error was counted.
    if (Parser && Parser->ErrorFound != (Parser->ErrorCount > 0))
        broken.push_back("ErrorFound does not match the recorded errors");
    return broken;
}

} // namespace vtest

/*
 * Reads a model from a live database file and flattens a model's dependency entries into text that
 * can be compared. Read builds a local database component and reader, keeps only the first error
 * message, and unlinks the reader from both before it is destroyed. ObjectNames walks the model's
 * top-level kind lists and, recursively, the objects each one owns, giving each a path-like name.
 * ListDependencyEntries renders every UseOf and UseIn entry of each named object as one line,
 * naming the objects it points at through that same map. DescribeEntryDifferences compares two
 * such maps object by object.
 */
#include "tests/live/LiveModelSource.h"

#include <vector>

#include "dataaccess/core/connection/Database.h"
#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DmnData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "live/IBDBExtract.h"

namespace vtest {

using namespace varenta;

std::string LiveModelSource::Read(TDBStructure& structure) const {
    TDACDatabase database(nullptr);
    database.SetDBName(path_);
    database.DBParams().Add("user_name=SYSDBA");
    database.DBParams().Add("lc_ctype=UTF8");
    database.SetSQLDialect(3);
    std::string error;
    {
        TIBDBExtract reader(nullptr);
        reader.OnErrorMessage = TErrorMessageEvent::Function([&error](plat::TObject*, const std::string& text) {
            // Only the first message is kept, so later messages never replace it.
            if (error.empty()) error = text;
        });
        reader.SetDBStructure(&structure);
        reader.SetDatabase(&database);
        const bool read = reader.ExtractDatabase();
        // A failed read that raised no message still returns a non-empty text, since the empty
        // string is what marks success.
        if (!read && error.empty()) error = path_ + ": not read";
        // Both links are cleared before the reader goes out of scope at the closing brace, so it
        // ends with no pointers into the caller's structure or the local database.
        reader.SetDatabase(nullptr);
        reader.SetDBStructure(nullptr);
    }
    return error;
}

namespace {

// Every object of a model with its identity: kind list and key, nested objects after their owner's identity.
class ObjectNames {
public:
    explicit ObjectNames(const TObjs& model) {
        const std::pair<const char*, const plat::TStringList*> kinds[] = {
            {"Dmn", &model.Dmn}, {"Udf", &model.Udf}, {"Trg", &model.Trg}, {"Prc", &model.Prc},
            {"Tbl", &model.Tbl}, {"Exc", &model.Exc}, {"Gnr", &model.Gnr}, {"Idx", &model.Idx},
            {"Viw", &model.Viw}, {"Rol", &model.Rol}, {"Gnt", &model.Gnt}, {"Ctr", &model.Ctr}};
        // Each kind's key is prefixed with its list name and a blank: a domain D_AMOUNT becomes
        // "Dmn D_AMOUNT", and its field data "Dmn D_AMOUNT FieldData".
        for (const auto& [kind, list] : kinds) Nested(std::string(kind) + " ", *list);
    }
    std::string Of(const TDbObj* obj) const {
        if (!obj) return "(none)";
        const auto found = byObject_.find(obj);
        // An object reached through an entry but never walked from the model is shown as outside
        // it with its own ObjName, so a link to a foreign object is visible in the text.
        return found == byObject_.end() ? "(outside the model) " + obj->ObjName : found->second;
    }
    std::vector<std::pair<const TDbObj*, std::string>> objects;

private:
    void Add(const TDbObj* obj, const std::string& name) {
        // Null owned objects, such as an unset Result or FieldData, are skipped, as are list slots
        // whose object is not a TDbObj, because the dynamic_cast in Nested then yields null.
        if (!obj) return;
        objects.emplace_back(obj, name);
        byObject_.emplace(obj, name);
        if (auto* o = dynamic_cast<const TDmnData*>(obj)) Add(o->FieldData.get(), name + " FieldData");
        if (auto* o = dynamic_cast<const TUdfData*>(obj)) {
            Nested(name + " Arguments.", o->Arguments);
            Add(o->Result.get(), name + " Result");
        }
        if (auto* o = dynamic_cast<const TPrcData*>(obj)) {
            Nested(name + " InParams.", o->InParams);
            Nested(name + " OutParams.", o->OutParams);
        }
        if (auto* o = dynamic_cast<const TTblData*>(obj)) Nested(name + ".", o->Fields);
        if (auto* o = dynamic_cast<const TIdxData*>(obj)) Nested(name + " Segments.", o->Segments);
        if (auto* o = dynamic_cast<const TViwData*>(obj)) Nested(name + ".", o->Columns);
        if (auto* o = dynamic_cast<const TCtrData*>(obj)) {
            Nested(name + " KeyFields.", o->KeyFields);
            Nested(name + " RefFields.", o->RefFields);
        }
    }
    void Nested(const std::string& prefix, const plat::TStringList& list) {
        for (plat::Integer i = 0; i < list.Count(); ++i)
            Add(dynamic_cast<const TDbObj*>(list.Objects(i)), prefix + list.Strings(i));
    }
    std::map<const TDbObj*, std::string> byObject_;
};

} // namespace

DependencyEntryMap ListDependencyEntries(const TObjs& model) {
    const ObjectNames names(model);
    DependencyEntryMap out;
    for (const auto& [obj, name] : names.objects) {
        for (const auto& [label, list] : {std::pair{"UseOf", &obj->UseOf}, std::pair{"UseIn", &obj->UseIn}}) {
            for (plat::Integer i = 0; i < list->Count(); ++i) {
                auto* e = list->ObjectAs<TDependObj>(i);
                // Slots that give no TDependObj are skipped.
                if (!e) continue;
                std::string text = std::string(label) + " [" + list->Strings(i) + "] type " +
                                   std::to_string(e->ObjType) + " " + e->ObjName;
                if (!e->FieldName.empty()) text += " field " + e->FieldName;
                text += " -> " + names.Of(e->DependObj);
                if (e->FieldTable) text += ", table " + names.Of(e->FieldTable);
                if (e->FieldOwner) text += ", owner " + names.Of(e->FieldOwner);
                if (e->Marked) text += ", marked";
                // The set orders the lines and drops duplicates, so two maps compare equal
                // regardless of list order; an object with no entries never gets a key.
                out[name].insert(text);
            }
        }
    }
    return out;
}

std::string DescribeEntryDifferences(const DependencyEntryMap& expected, const DependencyEntryMap& actual) {
    std::string out;
    const std::set<std::string> none;
    std::set<std::string> objects;
    for (const auto& [name, entries] : expected) objects.insert(name);
    for (const auto& [name, entries] : actual) objects.insert(name);
    // The union of both maps' keys, sorted, so the output is grouped per object in name order,
    // with that object's "-" lines before its "+" lines.
    for (const std::string& name : objects) {
        const auto e = expected.find(name);
        const auto a = actual.find(name);
        const std::set<std::string>& want = e == expected.end() ? none : e->second;
        const std::set<std::string>& got = a == actual.end() ? none : a->second;
        for (const std::string& entry : want)
            if (!got.count(entry)) out += "- " + name + ": " + entry + "\n";
        for (const std::string& entry : got)
            if (!want.count(entry)) out += "+ " + name + ": " + entry + "\n";
    }
    return out;
}

} // namespace vtest

/*
 * Rebuilds a model's dependency lists from a database: UseOf on the object that depends, UseIn on
 * the object depended on. Entries are named and ordered as the live reader does.
 * ReadDependencyRows runs dependencies.sql through isql-fb, and ParseDependencyRows turns its DEP
 * and VCOL lines into DependencyRow values. RecordDependencies then applies them in a fixed order:
 * view-column rows, primary and foreign keys, the server's dependency rows, and then the links
 * from foreign keys to keys, from indices to fields and from domains to tables and views. Entries
 * are appended, so this order is the order of each list, and LinkDomains reads view entries made
 * by earlier steps.
 */
#include "tests/support/roundtrip/Dependencies.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace vtest {

using namespace varenta;

namespace {

// Server dependency types without a constant in the engine: the charset/generator code that Firebird 3 reuses
// for character sets, and the code the live reader gives the system trigger of a foreign key.
constexpr int sdGeneratorOld = 11;
constexpr int sdForeignKeyTrigger = 114;

// Splits on ASCII 31 and keeps empty fields, so a line's field count tells its kind; text with no
// separator gives one field.
std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = text.find('\x1f', start);
        fields.push_back(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return fields;
}

// std::stoi throws on text that is not a number and on values beyond int; either case becomes one
// runtime_error that quotes the text.
int ToInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        throw std::runtime_error("dependencies.sql: not a number: " + text);
    }
}

// The object a server dependency type names, looked up in the model's list for that type; nil for types
// without a list and for names the model lacks.
TDbObj* Lookup(const TObjs& model, int type, const std::string& name) {
    switch (type) {
    case sdRelation:
        return model.FindTable(name);
    case sdView:
        return model.FindView(name);
    case sdTrigger:
        return model.FindTrigger(name);
    case sdProcedure:
        return model.FindProcedure(name);
    case sdIndexExpression:
    case sdIndex:
        return model.FindIndex(name);
    case sdException:
        return model.FindException(name);
    case sdGeneratorOld:
    case sdGenerator:
        return model.FindGenerator(name);
    case sdFunction:
        return model.FindFunction(name);
    default:
        return nullptr;
    }
}

TDependObj* AddEntry(TObjs& model, TDependList& list, const std::string& key, TDbObj* standsFor, int type,
                     const std::string& name, const std::string& field) {
    // The raw pointer is taken before release hands the entry to the list under key, so callers
    // can still set Marked, FieldTable or FieldOwner.
    auto entry = std::make_unique<TDependObj>(&model);
    entry->ObjType = type;
    entry->ObjName = name;
    entry->FieldName = field;
    entry->DependObj = standsFor;
    TDependObj* made = entry.get();
    list.AddObject(key, entry.release());
    return made;
}

// The field (table) or column (view) of that name; nil for other objects.
TFldData* FieldOfRelation(TDbObj* relation, const std::string& field) {
    // An empty field name means the relation itself, so no field is looked up.
    if (field.empty()) return nullptr;
    if (auto* table = dynamic_cast<TTblData*>(relation)) return table->FindField(field);
    if (auto* view = dynamic_cast<TViwData*>(relation)) return view->FindColumn(field);
    return nullptr;
}

// Constraints of that kind in the model's order; null list entries are skipped.
std::vector<TCtrData*> ConstraintsOfKind(const TObjs& model, plat::Byte kind) {
    std::vector<TCtrData*> found;
    for (plat::Integer i = 0; i < model.Ctr.Count(); ++i) {
        auto* ctr = model.Ctr.ObjectAs<TCtrData>(i);
        if (ctr && ctr->Kind == kind) found.push_back(ctr);
    }
    return found;
}

// Joins with commas in list order, so keys match only with the same field order: A,B does not
// match B,A.
std::string JoinNames(const plat::TStringList& names) {
    std::string text;
    for (plat::Integer i = 0; i < names.Count(); ++i) {
        if (i > 0) text += ',';
        text += names.Strings(i);
    }
    return text;
}

// The live reader reads primary keys ordered by table and foreign keys by table and constraint name, making
// the table entries before the field entries of each.
void RecordKeys(TObjs& model) {
    // stable_sort keeps the model's order among keys on the same table.
    std::vector<TCtrData*> primary = ConstraintsOfKind(model, ckPrimaryKey);
    std::stable_sort(primary.begin(), primary.end(),
                     [](const TCtrData* a, const TCtrData* b) { return a->TableName < b->TableName; });
    for (TCtrData* pk : primary) {
        TTblData* table = model.FindTable(pk->TableName);
        // The table entry, with an empty field, precedes one entry per key field.
        AddDependencyOnce(pk, table, "", &model);
        for (plat::Integer i = 0; i < pk->KeyFields.Count(); ++i)
            AddDependencyOnce(pk, table, pk->KeyFields.Strings(i), &model);
    }

    std::vector<TCtrData*> foreign = ConstraintsOfKind(model, ckForeignKey);
    std::stable_sort(foreign.begin(), foreign.end(), [](const TCtrData* a, const TCtrData* b) {
        if (a->TableName != b->TableName) return a->TableName < b->TableName;
        return a->ObjName < b->ObjName;
    });
    for (TCtrData* fk : foreign) {
        TTblData* table = model.FindTable(fk->TableName);
        TTblData* refTable = model.FindTable(fk->RefTableName);
        // Entries go on the constrained table and the referenced table first, then the constrained
        // fields, then the referenced fields.
        AddDependencyOnce(fk, table, "", &model);
        AddDependencyOnce(fk, refTable, "", &model);
        for (plat::Integer i = 0; i < fk->KeyFields.Count(); ++i)
            AddDependencyOnce(fk, table, fk->KeyFields.Strings(i), &model);
        for (plat::Integer i = 0; i < fk->RefFields.Count(); ++i)
            AddDependencyOnce(fk, refTable, fk->RefFields.Strings(i), &model);
    }
}

// A computed column has no list of its own: it is found through its table or view.
void RecordComputedColumn(TObjs& model, const DependencyRow& row, TDbObj* dependedOn, int dependedOnType) {
    if (!dependedOn) return;
    // Reverse entries are keyed "RELATION > FIELD", for example "T > C" for column C of table T.
    const std::string key = row.computedRelation + " > " + row.computedField;
    // Every entry made here is Marked. A table and a view of that name are both tried; neither
    // branch excludes the other.
    if (TTblData* table = model.FindTable(row.computedRelation)) {
        if (TFldData* column = table->FindField(row.computedField)) {
            AddEntry(model, column->UseOf, row.dependedOn, dependedOn, dependedOnType, row.dependedOn, row.field)
                ->Marked = true;
            // The reverse entry goes on the used field, typed sdField, when the depended-on object
            // is a table and the named field exists; otherwise it goes on the depended-on object
            // itself with type sdRelation.
            TDbObj* holder = dependedOn;
            int type = sdRelation;
            if (auto* usedTable = dynamic_cast<TTblData*>(dependedOn)) {
                if (TFldData* usedField = FieldOfRelation(usedTable, row.field)) {
                    holder = usedField;
                    type = sdField;
                }
            }
            TDependObj* entry = AddEntry(model, holder->UseIn, key, column, type, table->ObjName, column->ObjName);
            entry->FieldTable = table;
            entry->Marked = true;
        }
    }
    // For a view, both the column and the view record the use, and the reverse entry, typed
    // sdView, carries the view as FieldOwner.
    if (TViwData* view = model.FindView(row.computedRelation)) {
        if (TFldData* column = view->FindColumn(row.computedField)) {
            AddEntry(model, column->UseOf, row.dependedOn, dependedOn, dependedOnType, row.dependedOn, row.field)
                ->Marked = true;
            AddEntry(model, view->UseOf, row.dependedOn, dependedOn, dependedOnType, row.dependedOn, row.field)
                ->Marked = true;
            TDependObj* entry = AddEntry(model, dependedOn->UseIn, key, column, sdView, view->ObjName, column->ObjName);
            entry->FieldOwner = view;
            entry->Marked = true;
        }
    }
}

void RecordRow(TObjs& model, const DependencyRow& row) {
    int dependedOnType = row.dependedOnType;
    // Lookup keeps tables and views apart, so a relation flagged as a view must be searched among
    // views.
    if (dependedOnType == sdRelation && row.dependedOnIsView) dependedOnType = sdView;
    TDbObj* dependedOn = Lookup(model, dependedOnType, row.dependedOn);
    // A global field used: the user domain a parameter or a variable is typed by; its entries stand for the
    // domain.
    if (dependedOnType == sdField) {
        dependedOnType = otDomain;
        dependedOn = model.FindDomain(row.dependedOn);
    }

    // Computed columns are reached through their relation rather than through Lookup, so they skip
    // the entries below.
    if (row.dependentType == sdComputedField) {
        RecordComputedColumn(model, row, dependedOn, dependedOnType);
        return;
    }

    std::string dependentName = row.dependent;
    int dependentType = row.dependentType;
    TDbObj* dependent = Lookup(model, dependentType, dependentName);
    // A trigger the model lacks on a table is the server's trigger behind a foreign key with actions: the
    // key stands in for it, and the table's field for the table.
    if (!dependent && dependentType == sdTrigger && dependedOnType == sdRelation && !row.foreignKey.empty()) {
        // Only the first constraint whose name or generated name matches is used. Without a
        // depended-on table, nothing is substituted, and the row is dropped below.
        for (plat::Integer i = 0; i < model.Ctr.Count(); ++i) {
            auto* ctr = model.Ctr.ObjectAs<TCtrData>(i);
            if (ctr && (ctr->ConstraintName == row.foreignKey || ctr->GeneratedName == row.foreignKey)) {
                if (dependedOn) {
                    dependent = ctr;
                    dependentType = sdForeignKeyTrigger;
                    dependentName = row.foreignKey;
                    if (TFldData* field = FieldOfRelation(dependedOn, row.field)) {
                        dependedOn = field;
                        dependedOnType = sdField;
                    }
                }
                break;
            }
        }
    }
    // A row that names an object the model lacks on either side, or a type Lookup has no list for,
    // leaves no entry.
    if (!dependent || !dependedOn) return;

    // Each row gives a pair of entries: one on the dependent, keyed by the depended-on name, and
    // one on the depended-on object, keyed by the dependent's name.
    AddEntry(model, dependent->UseOf, row.dependedOn, dependedOn, dependedOnType, row.dependedOn, row.field);
    AddEntry(model, dependedOn->UseIn, dependentName, dependent, dependentType, dependentName, row.field);
    // A named field of a table or view records the use as well. After the foreign-key
    // substitution, dependedOn is already a field, so FieldOfRelation answers null and no third
    // entry is made.
    if (TFldData* field = FieldOfRelation(dependedOn, row.field))
        AddEntry(model, field->UseIn, dependentName, dependent, dependentType, dependentName, row.field);
}

// A view column typed by a domain depends on the domain; one whose generated source a table column shares, on
// that column (the first table of the model holding one).
void RecordViewColumn(TObjs& model, const DependencyRow& row) {
    TViwData* view = model.FindView(row.dependent);
    if (!view) return;
    // A source name without RDB$ is read as a user domain; one with it goes to the table column
    // named in computedField.
    if (row.field.find("RDB$") == std::string::npos) {
        if (TDmnData* domain = model.FindDomain(row.field)) AddDependencyOnce(view, domain, "", &model);
        return;
    }
    if (TTblData* table = model.FindTable(row.dependedOn)) AddDependencyOnce(view, table, row.computedField, &model);
}

void LinkForeignKeysToKeys(TObjs& model) {
    // Each foreign key links to every primary or unique key on its referenced table whose fields,
    // in order, equal its referenced fields; several matches give several entries.
    for (TCtrData* fk : ConstraintsOfKind(model, ckForeignKey)) {
        const std::string referenced = JoinNames(fk->RefFields);
        for (plat::Integer i = 0; i < model.Ctr.Count(); ++i) {
            auto* key = model.Ctr.ObjectAs<TCtrData>(i);
            if (!key || (key->Kind != ckPrimaryKey && key->Kind != ckUnique)) continue;
            if (key->TableName == fk->RefTableName && JoinNames(key->KeyFields) == referenced)
                AddDependencyOnce(fk, key, "", &model);
        }
    }
}

void LinkIndicesToFields(TObjs& model) {
    for (plat::Integer i = 0; i < model.Idx.Count(); ++i) {
        auto* index = model.Idx.ObjectAs<TIdxData>(i);
        if (!index) continue;
        // Segments that are not fields of the index's table get no entry.
        for (plat::Integer s = 0; s < index->Segments.Count(); ++s) {
            const std::string& segment = index->Segments.Strings(s);
            TFldData* field = model.FindTableField(index->TableName, segment);
            if (!field) continue;
            // Named as a dependency on the table through the field, as the live reader names it.
            AddEntry(model, index->UseOf, index->TableName, field, otField, index->TableName, segment);
            AddEntry(model, field->UseIn, index->ObjName, index, otIndex, index->ObjName, segment);
        }
    }
}

// Looks for an entry on this table and field in the view's UseOf, made earlier by RecordRow;
// LinkDomains therefore has to run after the rows are recorded.
bool UsesTableField(const TViwData& view, const TTblData* table, const std::string& field) {
    for (plat::Integer i = 0; i < view.UseOf.Count(); ++i) {
        auto* entry = view.UseOf.ObjectAs<TDependObj>(i);
        if (entry && entry->DependObj == table && entry->FieldName == field) return true;
    }
    return false;
}

void LinkDomains(TObjs& model) {
    for (plat::Integer d = 0; d < model.Dmn.Count(); ++d) {
        auto* domain = model.Dmn.ObjectAs<TDmnData>(d);
        if (!domain) continue;
        for (plat::Integer t = 0; t < model.Tbl.Count(); ++t) {
            auto* table = model.Tbl.ObjectAs<TTblData>(t);
            if (!table) continue;
            for (plat::Integer f = 0; f < table->FieldCount(); ++f) {
                TFldData* field = table->Field(f);
                // Only fields typed by this domain's name take part; each one gives a table pair
                // keyed by the domain and table names, with the field name in both.
                if (field->FieldType != ftcDomain || field->DomainName != domain->ObjName) continue;
                AddEntry(model, table->UseOf, domain->ObjName, domain, otDomain, domain->ObjName, field->ObjName);
                AddEntry(model, domain->UseIn, table->ObjName, table, otTable, table->ObjName, field->ObjName);
                // Every view that reads that table field also gets a pair, so a domain reaches the
                // views built over its columns.
                for (plat::Integer v = 0; v < model.Viw.Count(); ++v) {
                    auto* view = model.Viw.ObjectAs<TViwData>(v);
                    if (!view || !UsesTableField(*view, table, field->ObjName)) continue;
                    AddEntry(model, view->UseOf, domain->ObjName, domain, otDomain, domain->ObjName, field->ObjName);
                    AddEntry(model, domain->UseIn, view->ObjName, view, otView, view->ObjName, field->ObjName);
                }
            }
        }
    }
}

} // namespace

std::vector<DependencyRow> ReadDependencyRows(const std::string& db) {
    // Called for its effect before the process starts; the returned sandbox is not used.
    FirebirdSandbox::Get();
    const ProcessResult r =
        RunProcess({"isql-fb", "-q", "-user", "SYSDBA", "-ch", "UTF8", "-i", RoundTripFile("dependencies.sql"), db}, "",
                   IsqlOptions().timeout);
    // Any text on stderr counts as failure, as do a nonzero exit and a timeout; the message
    // carries both outputs.
    if (r.exitCode != 0 || r.timedOut || !r.err.empty()) {
        throw std::runtime_error("dependencies of " + db + " failed: exit " + std::to_string(r.exitCode) +
                                 "\n--- stdout\n" + r.out + "--- stderr\n" + r.err);
    }
    return ParseDependencyRows(r.out);
}

std::vector<DependencyRow> ParseDependencyRows(const std::string& output) {
    std::vector<DependencyRow> rows;
    std::size_t start = 0;
    // Lines are cut at newlines; a carriage return from CRLF output comes after the ASCII 30 and
    // is dropped along with it.
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        // Only lines starting with "VCOL " or "DEP " carry rows; headers and blank lines are
        // ignored.
        const bool column = line.rfind("VCOL ", 0) == 0;
        if (!column && line.rfind("DEP ", 0) != 0) continue;
        // The search starts at the space after the prefix, so any run of padding is skipped. A
        // line with no closing ASCII 30, or nothing before it, throws.
        const std::size_t first = line.find_first_not_of(' ', column ? 4 : 3);
        const std::size_t last = line.find('\x1e');
        if (first == std::string::npos || last == std::string::npos || last < first)
            throw std::runtime_error("dependencies.sql: unreadable line: " + line);
        const std::vector<std::string> f = SplitFields(line.substr(first, last - first));
        if (f.size() != (column ? 4u : 9u)) throw std::runtime_error("dependencies.sql: unreadable line: " + line);
        if (column) {
            DependencyRow row;
            // kViewColumnRow marks the row so that RecordDependencies sends it to RecordViewColumn
            // instead of RecordRow.
            row.dependentType = kViewColumnRow;
            row.dependent = f[0];
            row.field = f[1];
            row.dependedOn = f[2];
            row.computedField = f[3];
            rows.push_back(row);
            continue;
        }
        // Fields fill DependencyRow in member order; the sixth is true only for the exact text 1,
        // and the two numeric fields throw through ToInt.
        rows.push_back({f[0], ToInt(f[1]), f[2], ToInt(f[3]), f[4], f[5] == "1", f[6], f[7], f[8]});
    }
    return rows;
}

// View-column rows come first, key entries second and the server's rows third, so each list grows
// in the reader's order. The linking passes follow RecordRow because LinkDomains finds views
// through their UseOf entries.
void RecordDependencies(TObjs& model, const std::vector<DependencyRow>& rows) {
    for (const DependencyRow& row : rows)
        if (row.dependentType == kViewColumnRow) RecordViewColumn(model, row);
    RecordKeys(model);
    for (const DependencyRow& row : rows)
        if (row.dependentType != kViewColumnRow) RecordRow(model, row);
    LinkForeignKeysToKeys(model);
    LinkIndicesToFields(model);
    LinkDomains(model);
}

// Any failure to read or parse throws before the model is changed.
void RecordDependencies(TObjs& model, const std::string& db) {
    RecordDependencies(model, ReadDependencyRows(db));
}

} // namespace vtest

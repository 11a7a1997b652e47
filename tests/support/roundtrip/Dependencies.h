// RecordDependencies: the dependency entries a live read of a database would give its model, made from the
// database's system tables for models that were built in memory.
#pragma once

#include <string>
#include <vector>

#include "engine/model/Objs.h"

namespace vtest {

// One row of RDB$DEPENDENCIES as dependencies.sql returns it.
struct DependencyRow {
    std::string dependent;
    int dependentType = 0;
    std::string dependedOn;
    int dependedOnType = 0;
    std::string field;
    // The depended-on relation is a view.
    bool dependedOnIsView = false;
    // The foreign key whose system trigger the dependent is; empty otherwise.
    std::string foreignKey;
    // The table (or view) and column of the computed column that the dependent is; empty otherwise.
    std::string computedRelation;
    std::string computedField;
};
// The dependentType of a row that is no dependency but a view column's source, from which a live read makes the
// view's entries: dependent the view, field the source (a domain, or a generated name), dependedOn and
// computedField the table column that shares a generated source (empty when none).
inline constexpr int kViewColumnRow = -1;

// Runs dependencies.sql on `db`; the rows come sorted by dependent, depended-on and field name. Throws
// std::runtime_error with isql's output when the query fails.
std::vector<DependencyRow> ReadDependencyRows(const std::string& db);
// The rows from the output of dependencies.sql, read before (e.g. in an IsqlBatch).
std::vector<DependencyRow> ParseDependencyRows(const std::string& output);

// Gives the model the entries the live reader makes, in its order: the views' columns, the key constraints, the
// rows, then the three passes (foreign keys to keys, indices to fields, domains to tables and views).
void RecordDependencies(varenta::TObjs& model, const std::vector<DependencyRow>& rows);
void RecordDependencies(varenta::TObjs& model, const std::string& db);

} // namespace vtest

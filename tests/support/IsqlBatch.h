// vtest::IsqlBatch: many isql-fb steps on several databases in one isql-fb process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/FirebirdSandbox.h"

namespace vtest {

// Every isql-fb start boots the embedded engine anew, and on a loaded machine that start costs far more than
// the statements it runs; a batch pays it once. Steps run in the order they were added, each on its database
// (a CONNECT where the database changes), as SYSDBA with the connection character set UTF8; a query's standard
// output goes to a file of its own (isql's OUTPUT), read back after the run. isql-fb stops at the first failing
// statement (-bail), and its message names the step's file.
//
// The step scripts, the batch script and the outputs are files in `folder`, kept there for a post-mortem; every
// batch in one process writes files of its own. A step that ends inside SET TERM gets the terminator set back to
// ";" after it.
class IsqlBatch {
public:
    explicit IsqlBatch(std::string folder, IsqlEnvironment env = {});

    // Runs the script on db, then commits.
    void Execute(const std::string& db, const std::string& script);
    void ExecuteFile(const std::string& db, const std::string& file);
    // Runs a query script on db; returns the slot of its standard output.
    std::size_t Query(const std::string& db, const std::string& script);
    std::size_t QueryFile(const std::string& db, const std::string& file);

    // Runs every step in one isql-fb. Throws std::runtime_error naming the batch script, with isql's output,
    // when a statement failed, isql-fb did not finish or wrote to stderr.
    void Run();
    // The standard output of a query once Run() has returned.
    const std::string& Output(std::size_t slot) const;
    bool Empty() const { return steps_.empty(); }

private:
    struct Step {
        std::string db;
        std::string file; // the step's script
        bool query = false;
    };
    std::string StepFile(const std::string& script);
    std::size_t Add(const std::string& db, const std::string& file, bool query);

    std::string folder_;
    IsqlEnvironment env_;
    std::string prefix_; // unique within the process: several batches may share a folder
    std::vector<Step> steps_;
    std::vector<std::string> outputs_;
};

} // namespace vtest

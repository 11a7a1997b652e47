#include "tests/support/IsqlBatch.h"

#include <atomic>
#include <stdexcept>
#include <unistd.h>

#include "tests/support/Process.h"
#include "tests/support/TextFile.h"

namespace vtest {
namespace {

// The terminator a script leaves isql reading: that of its last SET TERM line, ";" without one. An update script
// whose last statements are procedure or trigger texts ends inside SET TERM ^.
std::string TerminatorAtEnd(const std::string& file) {
    const std::string text = ReadTextFile(file);
    std::string term = ";";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind("SET TERM ", 0) == 0) {
            // As isql reads it: the new terminator ends at a blank or where the one in effect begins.
            std::size_t at = line.find_first_not_of(' ', 9);
            std::string next;
            while (at < line.size() && line[at] != ' ' && line[at] != term[0]) next += line[at++];
            if (!next.empty()) term = next;
        }
        start = end + 1;
    }
    return term;
}

} // namespace

IsqlBatch::IsqlBatch(std::string folder, IsqlEnvironment env) : folder_(std::move(folder)), env_(std::move(env)) {
    static std::atomic<unsigned> batches{0};
    prefix_ = folder_ + "/batch-" + std::to_string(::getpid()) + "-" + std::to_string(++batches);
}

std::string IsqlBatch::StepFile(const std::string& script) {
    const std::string path = prefix_ + "-step-" + std::to_string(steps_.size()) + ".sql";
    WriteTextFile(path, script);
    return path;
}

std::size_t IsqlBatch::Add(const std::string& db, const std::string& file, bool query) {
    steps_.push_back({db, file, query});
    return steps_.size() - 1;
}

void IsqlBatch::Execute(const std::string& db, const std::string& script) {
    Add(db, StepFile(script), false);
}

void IsqlBatch::ExecuteFile(const std::string& db, const std::string& file) {
    Add(db, file, false);
}

std::size_t IsqlBatch::Query(const std::string& db, const std::string& script) {
    return Add(db, StepFile(script), true);
}

std::size_t IsqlBatch::QueryFile(const std::string& db, const std::string& file) {
    return Add(db, file, true);
}

void IsqlBatch::Run() {
    FirebirdSandbox::Get();
    std::string script;
    std::string connected;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        if (step.db != connected) {
            // isql-fb ends the file name of CONNECT at the first apostrophe, doubled or not.
            if (step.db.find('\'') != std::string::npos)
                throw std::runtime_error("isql-fb cannot connect to a path with an apostrophe: " + step.db);
            script += "CONNECT " + SqlString(step.db) + " USER 'SYSDBA';\n";
            connected = step.db;
        }
        if (step.query) script += "OUTPUT " + SqlString(prefix_ + "-out-" + std::to_string(i) + ".txt") + ";\n";
        script += "INPUT " + SqlString(step.file) + ";\n";
        const std::string term = TerminatorAtEnd(step.file);
        if (term != ";") script += "SET TERM ; " + term + "\n";
        if (step.query) script += "OUTPUT;\n";
        // Also after a query: isql-fb reports the rollback of an open transaction when it connects elsewhere.
        script += "COMMIT;\n";
    }
    script += "EXIT;\n";
    const std::string scriptPath = prefix_ + ".sql";
    WriteTextFile(scriptPath, script);

    std::vector<std::string> args = {"env", "ISC_USER=SYSDBA"};
    for (const auto& [name, value] : env_) args.push_back(name + "=" + value);
    for (const char* a : {"isql-fb", "-q", "-bail", "-ch", "UTF8", "-i"}) args.emplace_back(a);
    args.push_back(scriptPath);
    const ProcessResult r = RunProcess(args, "", IsqlOptions().timeout);
    if (r.exitCode != 0 || r.timedOut || !r.err.empty()) {
        throw std::runtime_error("isql-fb did not run the batch " + scriptPath + ": exit " +
                                 std::to_string(r.exitCode) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err);
    }
    outputs_.assign(steps_.size(), std::string());
    for (std::size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i].query) outputs_[i] = ReadTextFile(prefix_ + "-out-" + std::to_string(i) + ".txt");
}

const std::string& IsqlBatch::Output(std::size_t slot) const {
    if (slot >= outputs_.size()) throw std::runtime_error("IsqlBatch: no output " + std::to_string(slot));
    return outputs_[slot];
}

} // namespace vtest

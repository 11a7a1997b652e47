// What every phase of the comparison run works on, and the heading comment that opens a phase's part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/Types.h"
#include "engine/model/Objs.h"
#include "engine/model/Walk.h"
#include "platform/stringlist.h"

namespace varenta {

class TVarenta;
class TCustomSQLExec;
class TStatement;
class TDbObj;
enum class EDBObject : std::uint8_t;

// The tool, its master and target collections and its statement list, with the questions the phases ask of
// them. The phase files extend it with their own writers.
struct TPhaseRun {
    TVarenta& Tool;
    TObjs& M;
    TObjs& T;
    TCustomSQLExec& Exec;

    bool InterBase() const;
    bool SQLAnywhere() const;
    bool Fb3() const;
    // From this version on the server changes types, domains and positions by DDL.
    bool AlterByDdl() const;
    bool Selected(TCmpObjType Kind) const;
    // The kind is not selected: its phases run only to write back what the run itself dropped or emptied.
    bool OnlyRestores(TCmpObjType Kind) const { return !Selected(Kind); }
    bool Describe() const { return Selected(coDescription); }
    std::string Q(const std::string& Name) const;
    // A CONNECT to the target: the statements after it run on a fresh attachment.
    void Connect() const;

    // Text as a comment in the form of the database type of Context's tool.
    TStatement* Comment(const TDbObj& Context, const std::string& Text) const;
    TStatement* EmptyLine() const;
    // A warning points at the statement or comment it explains (nil when a handler refused that one).
    void Warn(const std::string& Text, TStatement* Explained) const;
};

// The run of the tool; absent when the tool lacks a structure or a statement list.
std::optional<TPhaseRun> OpenPhaseRun(TVarenta& Tool);

// A phase file's own run type R (a TPhaseRun with more writers and no members of its own).
template <class R> std::optional<R> OpenRunAs(TVarenta& Tool) {
    if (std::optional<TPhaseRun> run = OpenPhaseRun(Tool)) return R{*run};
    return std::nullopt;
}

// Runs Body on the tool's run; nothing without both structures and a statement list.
template <class Fn> void WithRun(TVarenta& Tool, Fn&& Body) {
    if (const std::optional<TPhaseRun> run = OpenPhaseRun(Tool)) Body(*run);
}

// The heading of a phase's part, written before its first statement, and the empty line after its last when the
// heading was written.
class TSection {
public:
    TSection(const TPhaseRun& Run, std::string Heading) : run_(Run), heading_(std::move(Heading)) {}
    TSection(const TSection&) = delete;
    TSection& operator=(const TSection&) = delete;

    // The heading as it stands.
    void Open();
    // The heading as a comment of Context's database type.
    void Open(const TDbObj& Context);
    bool IsOpen() const { return open_; }
    void Close() const;

private:
    const TPhaseRun& run_;
    std::string heading_;
    bool open_ = false;
};

// Some T of the master's list List passes Test; false without a run. The ...ToRestore questions of the slot table.
template <class T, class Fn> bool AnyInMaster(TVarenta& Tool, plat::TStringList TCustomObjs::*List, Fn&& Test) {
    const std::optional<TPhaseRun> run = OpenPhaseRun(Tool);
    return run && AnyOf<T>(run->M.*List, Test);
}

// Drops, in the target's order, every object of a kind whose name the master's list lacks, under Heading.
void DropTargetOnly(const TPhaseRun& Run, const plat::TStringList& Target, const plat::TStringList& Master,
                    const char* Heading);

// When descriptions are compared: the master's description of every object of a kind that both lists hold and
// describe differently (an empty one takes the target's away).
void DescribeChanged(const TPhaseRun& Run, const plat::TStringList& Master, const plat::TStringList& Target,
                     EDBObject Kind);

// Writes, through Write, every object of a kind whose name the target's list lacks, under Heading, and counts
// it created.
template <class T, class Fn>
void CreateMasterOnly(const TPhaseRun& Run, const plat::TStringList& Master, const plat::TStringList& Target,
                      const char* Heading, Fn&& Write) {
    TSection section(Run, Heading);
    for (T* obj : Each<T>(Master)) {
        if (Target.IndexOf(obj->ObjName) >= 0) continue;
        section.Open();
        Write(*obj);
        obj->SetObjCreated(true);
    }
    section.Close();
}

} // namespace varenta

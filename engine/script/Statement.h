// TStatement, one statement of a script, and the codes every statement carries.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Liveness.h"
#include "platform/base.h"
#include "platform/sparsestring.h"
#include "platform/stringlist.h"

namespace varenta {

class TCustomSQLExec;

enum class EStatType : std::uint8_t {
    stConnect,
    stStatement,
    stSet,
    st_Commit,
    stComment,
    stProcedure, // needs the alternative terminator
    stTrigger,   // needs the alternative terminator
    StCharSet,   // SET NAMES
    stDescription,
};
using enum EStatType;

enum class EDbOperation : std::uint8_t {
    odbUnknown,
    odbCreate,
    odbAlter,
    odbDrop,
    odbEmpty,
    odbRestore,
    odbUpdate,
    odbEmptyCreate,
    odbEmptyDrop,
    odbSet,
    odbCommit,
    odbComment,
    odbDescription,
};
using enum EDbOperation;

enum class EDBObject : std::uint8_t {
    dboUnknown,
    dboTable,
    dboProcedure,
    dboTrigger,
    dboFunction,
    dboException,
    dboIndex,
    dboDomain,
    dboView,
    dboGenerator,
    dboField,
    dboParam,
    dboDatabase,
    dboPKey,
    dboFKey,
    dboUnique,
    dboCheck,
    dboRole,
    dboGrant,
};
using enum EDBObject;

// The caption suffix of an operation (": create", ...); empty for the ones that have none.
const char* OperationSuffix(EDbOperation Operation);

// One statement of a statement list. The list that holds it owns it.
class TStatement : public plat::TObject {
public:
    explicit TStatement(TCustomSQLExec* AOwner = nullptr);
    ~TStatement() override;

    // ObjName with the suffix of its operation; a field statement is "table (field): alter" whatever the
    // operation; the first text line when that leaves nothing.
    std::string Caption() const;
    // The lines joined, each followed by CR LF: the statement as a written script holds it.
    std::string Text() const { return Lines.Text(); }
    // The statement as the server gets it: the text it was made from, with that text's own line breaks (a
    // multi-line literal or a quoted name holding a line feed is data, and Lines would turn its breaks into CR LF);
    // the lines' text once they were changed.
    std::string SQLText() const { return FSource.empty() ? Lines.Text() : FSource.str(); }
    // Lines from Text, split at every line break; Text is kept for SQLText when splitting it loses bytes.
    void SetText(const std::string& Text);

    // Texts, then numbers and flags: in this order the members take no padding; the texts most statements leave
    // empty take one word each.
    TCustomSQLExec* Owner = nullptr; // the list, not owned
    TLiveness Liveness;              // cleared when the statement goes (automation objects check it)
    plat::TStringList Lines;         // one entry per line
    std::string ObjName;
    std::string TblName;             // table of a field or constraint statement
    std::string Term;                // written after the text
    plat::TSparseString DescObjName; // described object (description statements)
    plat::TSparseString DescFldName; // described field or parameter, or empty
    plat::TSparseString Description;
    plat::TSparseString RefTable; // the table a foreign key statement references
    plat::TSparseString ErrMsg;   // error of the last execution
    plat::Integer Line = 0;       // first line within the written script (GetScript with renumbering)
    plat::Integer Len = 0;        // number of text lines when the statement was added
    EStatType Typ = stConnect;
    EDBObject ObjType = dboUnknown;
    EDbOperation Operation = odbUnknown;
    bool Disabled = false; // left out of the script text and not executed
    bool Select = false;   // selection mark for interactive hosts

private:
    void LinesChanged(plat::TObject* Sender);

    plat::TSparseString FSource; // the text made from, when Lines do not give it back
};

} // namespace varenta

// The script runner: each statement in a transaction of its own, committed at once; failures are recorded on the
// statement, reported and counted, and never leave the runner as exceptions.
#include "live/IBSQLExec.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "engine/compare/Varenta.h"
#include "engine/model/Objs.h"
#include "engine/script/SqlText.h"
#include "live/ServerError.h"
#include "platform/text.h"

namespace varenta {

using namespace plat;

namespace {

std::string InQuotes(const std::string& Text) {
    return "\"" + Text + "\"";
}

bool Executable(EStatType Typ) {
    return Typ == stStatement || Typ == stProcedure || Typ == stTrigger;
}

const std::string& FirstNotEmpty(const std::string& Value, const std::string& Fallback) {
    return Value.empty() ? Fallback : Value;
}

// "Rdb$Relation_Name" as the update writes it: "Rdb$relation_name".
std::string ColumnWord(const char* Column) {
    std::string word = LowerCase(Column);
    if (!word.empty()) word[0] = 'R';
    return word;
}

// A local file as the file system resolves it (links, "..", a relative name), so two names of one file are
// one database; a server's name ("host:path") as written.
std::string ResolvedDatabase(const std::string& Name) {
    if (Name.empty() || Name.find(':') != std::string::npos) return Name;
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(Name, error);
    return error ? Name : path.string();
}

const std::string kSetDescription = "set rdb$description = :DESCRIPTION";

// Where a statement stands in the written script, and its first line.
std::string StatementPlace(const TStatement& Statement) {
    std::string first;
    Integer more = 0;
    for (Integer l = 0; l < Statement.Lines.Count(); ++l) {
        const std::string line = Trim(Statement.Lines[l]);
        if (line.empty()) continue;
        if (first.empty())
            first = line;
        else
            ++more;
    }
    return "line " + std::to_string(Statement.Line + 1) + " of the script: " + first + (more > 0 ? " ..." : "");
}

bool Runs(const TStatement& Statement) {
    return !Statement.Disabled && (Executable(Statement.Typ) || Statement.Typ == stDescription);
}

} // namespace

TIBSQLExec::TIBSQLExec(TComponent* AOwner) : TSQLExec(AOwner) {
    FDatabase = new TDACDatabase(this);
    FTransaction = new TDACTransaction(this);
    FTransaction->SetDefaultDatabase(FDatabase);
    FTransaction->TRParams().Clear();
    FTransaction->TRParams().Add("concurrency");
    FTransaction->TRParams().Add("nowait");
    FQuery = new TDACQuery(this);
    FQuery->SetDatabase(FDatabase);
    FQuery->SetTransaction(FTransaction);
}

const TPropList& TIBSQLExec::PublishedProperties() const {
    using E = TIBSQLExec;
    static const TPropList props = TPropList::Inherit(TSQLExec::PublishedProperties())
                                       .Bool<E>("BreakOnError", &E::BreakOnError, &E::BreakOnError, false)
                                       .Str<E>("DbCharSet", &E::DbCharSet, &E::DbCharSet)
                                       .Bool<E>("AutoDDL", &E::AutoDDL, &E::AutoDDL, true);
    return props;
}

TIBSQLExec::~TIBSQLExec() {
    Destroying();
    // The statement goes before what it runs on; a connection still open is closed by the database itself.
    delete FQuery;
    delete FTransaction;
    delete FDatabase;
}

std::vector<std::string> TIBSQLExec::ConnectParams(const std::string& User, const std::string& Password,
                                                   const std::string& Role, const std::string& CharSet) {
    std::vector<std::string> lines;
    if (!User.empty()) lines.push_back("user_name=" + User);
    if (!Password.empty()) lines.push_back("password=" + Password);
    if (!Role.empty()) lines.push_back("sql_role_name=" + Role);
    if (!CharSet.empty()) lines.push_back("lc_ctype=" + CharSet);
    return lines;
}

void TIBSQLExec::Connect(const std::string& DBName, const std::string& User, const std::string& Password,
                         const std::string& Role, Integer Dialect) {
    const std::string password = Password.empty() ? TargetPassword(DBName, User) : Password;
    FDatabase->SetDBName(DBName);
    FDatabase->DBParams().Clear();
    for (const std::string& line : ConnectParams(User, password, Role, DbCharSet)) FDatabase->DBParams().Add(line);
    FDatabase->SetUseLoginPrompt(User.empty() || password.empty());
    FDatabase->SetSQLDialect(Dialect);
    FDatabase->Open();
    FUser = User;
    FRole = Role;
    FTransaction->StartTransaction();
    LogNextLine("Connect: " + InQuotes(DBName));
}

std::string TIBSQLExec::TargetPassword(const std::string& DBName, const std::string& User) const {
    // A written CONNECT carries no password: the target's own, for the target as its user, and no other.
    const TCustomObjs* target = Varenta() ? Varenta()->TObj() : nullptr;
    if (!target || DBName != target->DatabaseName) return {};
    if (!User.empty() && !SameText(User, FirstNotEmpty(target->DBUserName, target->UserName))) return {};
    return FirstNotEmpty(target->DBPassword, target->Password);
}

void TIBSQLExec::ConnectToDatabase() {
    try {
        // Checked before anything is touched: a runner without its links reports that and nothing else.
        if (!Varenta()) throw Exception("No comparison tool linked");
        const TCustomObjs* target = Varenta()->TObj();
        if (!target) throw Exception("No target structure");
        DisconnectFromDatabase();
        // The readers leave the DB credentials empty; the script's own credentials are the next best.
        Connect(target->DatabaseName, FirstNotEmpty(target->DBUserName, target->UserName),
                FirstNotEmpty(target->DBPassword, target->Password),
                FirstNotEmpty(target->DBRoleName, target->RoleName), Varenta()->IBServerOptions().SQLDialect);
    } catch (const std::exception& e) {
        ErrorMessage(ServerErrorText(e, FDatabase->DBName()));
    }
}

void TIBSQLExec::DisconnectFromDatabase() {
    if (!FDatabase->Connected()) return;
    LogNextLine("Disconnect: " + InQuotes(FDatabase->DBName()));
    try {
        FQuery->Close();
        FTransaction->SetActive(false);
    } catch (const std::exception& e) {
        ErrorMessage(ServerErrorText(e, FDatabase->DBName()));
    }
    try {
        FDatabase->Close();
    } catch (const std::exception& e) {
        ErrorMessage(ServerErrorText(e, FDatabase->DBName()));
    }
}

void TIBSQLExec::ParseConnect(const std::string& Text, std::string& Database, std::string& User, std::string& Password,
                              std::string& Role) {
    Database.clear();
    User.clear();
    Password.clear();
    Role.clear();
    std::string s = Text;
    const std::size_t at = UpperCase(s).find("CONNECT '");
    if (at != std::string::npos) s.erase(at, 9);
    // S starts inside a value: the value runs to its closing quote, a doubled quote standing for one, as the
    // script writes literals. False when the text stops before the closing quote.
    auto readValue = [&s](std::string& Value) {
        std::string value;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\'') {
                value += s[i];
                continue;
            }
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                value += '\'';
                ++i;
                continue;
            }
            Value = std::move(value);
            s.erase(0, i + 1);
            return true;
        }
        return false;
    };
    if (!readValue(Database)) return;
    for (std::string* value : {&User, &Password, &Role}) {
        const std::size_t open = s.find('\'');
        if (open == std::string::npos) return;
        s.erase(0, open + 1);
        if (!readValue(*value)) return;
    }
}

bool TIBSQLExec::AttachedTo(const std::string& DBName, const std::string& User, const std::string& Role) const {
    if (!FDatabase->Connected()) return false;
    if (!User.empty() && !SameText(User, FUser)) return false;
    return SameText(Role, FRole) && ResolvedDatabase(DBName) == ResolvedDatabase(FDatabase->DBName());
}

bool TIBSQLExec::CommitGroup(TStatement* Statement) {
    try {
        if (FTransaction->Active()) FTransaction->Commit();
    } catch (const std::exception& e) {
        // A key over duplicate rows passes its ALTER and fails here.
        ReportFailure(Statement, e);
        ++Errors;
        RollBackGroup();
        return false;
    }
    FGroupLast = -1;
    FGroupRan.clear();
    return true;
}

void TIBSQLExec::RollBackGroup() {
    bool ignored = false;
    EndTransaction(false, nullptr, ignored);
    std::string kept;
    for (const TStatement* st : FGroupRan)
        if (st->Operation == odbDrop) kept += (kept.empty() ? "" : ", ") + st->ObjName;
    if (!FGroupRan.empty())
        LogNextLine("< Rolled back " + std::to_string(FGroupRan.size()) + " statements of the replacement" +
                    (kept.empty() ? std::string() : "; kept as they were: " + kept) + " >");
    FGroupLast = -1;
    FGroupRan.clear();
}

void TIBSQLExec::LogExec(const TStatement& Statement) {
    if (ShowFullLog()) {
        LogNextLine("< Exec SQL >:");
        LogNextLine(Trim(Statement.Text()));
    } else {
        LogNextLine("< Exec SQL >: " + Statement.Caption());
    }
}

void TIBSQLExec::ReportFailure(TStatement* Statement, const std::exception& Error) {
    std::string message = ServerErrorText(Error, FDatabase->DBName());
    // A CONNECT is shown by the database it names: its text may hold a password.
    if (Statement)
        message += "\n-" + (Statement->Typ == stConnect ? "connect to " + InQuotes(FDatabase->DBName()) + " at line " +
                                                              std::to_string(Statement->Line + 1) + " of the script"
                                                        : "statement at " + StatementPlace(*Statement));
    if (Statement) Statement->ErrMsg = message;
    ErrorMessage(message);
}

void TIBSQLExec::ResetQuery(bool ParamCheck) {
    try {
        FQuery->Close();
    } catch (const std::exception&) {
        // Closing a statement the server already dropped; nothing left to release.
    }
    FQuery->SQL().Clear();
    FQuery->SetParamCheck(ParamCheck);
}

void TIBSQLExec::EndTransaction(bool Commit, TStatement* Statement, bool& Failed) {
    try {
        if (!FTransaction->Active()) return;
        if (Commit)
            FTransaction->Commit();
        else
            FTransaction->Rollback();
    } catch (const std::exception& e) {
        Failed = true;
        ReportFailure(Statement, e);
    }
}

void TIBSQLExec::ExecuteIxStatement(Integer Index) {
    if (Index < 0 || Index >= StatementsCount()) {
        ErrorMessage("List index out of bounds (" + std::to_string(Index) + ")");
        return;
    }
    ExecuteStatement(Statements(Index));
}

void TIBSQLExec::ExecuteStatement(TStatement* Statement) {
    if (!Statement || !Executable(Statement->Typ)) return;
    LogExec(*Statement);
    // Marked only once committed: a statement whose commit failed runs again.
    if (RunStatement(*Statement)) Statement->Disabled = true;
    if (!FDatabase->Connected()) return;
    try {
        FTransaction->StartTransaction();
    } catch (const std::exception& e) {
        ErrorMessage(ServerErrorText(e, FDatabase->DBName()));
    }
}

bool TIBSQLExec::RunStatement(TStatement& Statement) {
    Statement.ErrMsg = std::string();
    bool ran = true;
    try {
        if (!FTransaction->Active()) FTransaction->StartTransaction();
        // Colons go to the server as written: a trigger's NEW.X or a body's :A is no parameter of ours. One
        // entry, so the text's line breaks reach the server as they are.
        FQuery->SetParamCheck(false);
        if (FQuery->SQL().Count() > 0) FQuery->SQL().Clear();
        FQuery->SQL().Add(Statement.SQLText());
        FQuery->ExecQuery();
        FQuery->Close();
        FQuery->SQL().Clear();
        if (FGroupLast < 0) FTransaction->Commit();
    } catch (const std::exception& e) {
        ran = false;
        ReportFailure(&Statement, e);
        ++Errors;
        if (FGroupLast >= 0) {
            RollBackGroup();
        } else {
            bool ignored = false;
            EndTransaction(false, nullptr, ignored);
        }
    }
    ResetQuery(true);
    return ran;
}

bool TIBSQLExec::UsesCommentOn(Integer ODSMajor, const std::string& Version) {
    // COMMENT ON came with Firebird 2.0 (structure 11); InterBase shares the structure numbers but not the
    // statement.
    return ODSMajor >= 11 && Version.find("Firebird") != std::string::npos;
}

TDescriptionUpdate TIBSQLExec::DescriptionUpdate(EDBObject ObjType) {
    TDescriptionUpdate update;
    if (const TDescribedKind* kind = DescribedKind(ObjType)) {
        const char* param = (ObjType == dboTable || ObjType == dboView) ? "TBLNAME" : "OBJNAME";
        update.Lines = {"update " + LowerCase(kind->Table), kSetDescription,
                        "where " + ColumnWord(kind->NameColumn) + " = :" + param};
        update.Params = {param};
    } else if (ObjType == dboField) {
        update.Lines = {"update rdb$relation_fields", kSetDescription, "where Rdb$relation_name = :TBLNAME",
                        "and Rdb$field_name = :FLDNAME"};
        update.Params = {"TBLNAME", "FLDNAME"};
    } else if (ObjType == dboParam) {
        update.Lines = {"update rdb$procedure_parameters", kSetDescription, "where Rdb$procedure_name = :OBJNAME",
                        "and Rdb$parameter_name = :FLDNAME"};
        update.Params = {"OBJNAME", "FLDNAME"};
    } else if (ObjType == dboDatabase) {
        update.Lines = {"update rdb$database", kSetDescription};
    }
    return update;
}

bool TIBSQLExec::UpdateDescription(TStatement* Statement) {
    if (!Statement) return false;
    bool result = true;
    ResetQuery(true);
    Statement->ErrMsg = std::string();
    try {
        if (!FTransaction->Active()) FTransaction->StartTransaction();
        if (UsesCommentOn(FDatabase->ODSMajorVersion(), FDatabase->Version())) {
            // Firebird refuses writes to its system tables. The description is a literal here: a colon in it
            // is text, not a parameter.
            FQuery->SetParamCheck(false);
            // One entry, so the line breaks inside the description reach the server as they are.
            FQuery->SQL().Add(CommentOnSQL(Statement->ObjType, Statement->DescObjName, Statement->DescFldName,
                                           Statement->Description, [this](const std::string& Name) {
                                               return Varenta() ? Varenta()->QuoteName(Name) : QuoteName(Name, 3, true);
                                           }));
        } else {
            const TDescriptionUpdate update = DescriptionUpdate(Statement->ObjType);
            for (const std::string& line : update.Lines) FQuery->SQL().Add(line);
            if (!update.Lines.empty()) {
                FQuery->ParamByName("DESCRIPTION").SetAsString(Statement->Description);
                for (const std::string& param : update.Params)
                    FQuery->ParamByName(param).SetAsString(param == "FLDNAME" ? Statement->DescFldName.str()
                                                                              : Statement->DescObjName.str());
            }
        }
        FQuery->ExecQuery();
        FQuery->Close();
        if (FGroupLast < 0) FTransaction->Commit();
    } catch (const std::exception& e) {
        result = false;
        ReportFailure(Statement, e);
        if (FGroupLast < 0) {
            bool ignored = false;
            EndTransaction(false, nullptr, ignored);
        }
    }
    ResetQuery(true);
    return result;
}

// What a run of the script keeps from one statement to the next.
struct TIBSQLExec::TScriptRun {
    // Survives connects, descriptions and the types that do nothing, so the next break test sees it.
    bool Failed = false;
    // The run ends after this statement.
    bool Leave = false;
    plat::Integer Committed = 0;         // statements and descriptions that ran and were committed
    const TStatement* LastRun = nullptr; // the last of them, whether it failed or not
    plat::Integer NotRunTo = -1;         // the rest of a rolled-back replacement
};

bool TIBSQLExec::ExecuteScript() {
    Errors = 0;
    if (StatementsCount() == 0) {
        LogNextLine("Update script is empty.");
        return true;
    }
    LogNextLine("Update target database...");
    const Integer last = StatementsCount() - 1;
    ProgressUpdate(0, last);
    const std::vector<TStatementSpan> spans = ReplaceSpans();
    std::size_t nextSpan = 0;
    FGroupLast = -1;
    FGroupRan.clear();
    TScriptRun run;
    bool result = true;
    Integer stoppedAt = -1;
    for (Integer i = 0; i < StatementsCount(); ++i) {
        DoBeforeStatementExecute(i);
        if (run.Failed && BreakOnError) {
            LogNextLine("< Break on Error! >");
            break;
        }
        if (StopProcessing) {
            stoppedAt = i;
            break;
        }
        TStatement* st = Statements(i);
        while (nextSpan < spans.size() && spans[nextSpan].First < i) ++nextSpan;
        if (i > run.NotRunTo && FGroupLast < 0 && nextSpan < spans.size() && spans[nextSpan].First == i)
            FGroupLast = spans[nextSpan].Last;
        if (i <= run.NotRunTo) {
            if ((Executable(st->Typ) || st->Typ == stDescription) && !st->Disabled)
                LogNextLine("< Not run, its replacement rolled back >: " + st->Caption());
        } else {
            RunScriptStatement(*st, run);
            if (!run.Leave && FGroupLast >= 0 && i >= FGroupLast)
                EndReplacement(FGroupRan.empty() ? st : FGroupRan.back(), run);
            if (run.Leave) {
                result = false;
                break;
            }
        }
        result = result && !run.Failed;
        ProgressUpdate(i, last);
        DoAfterStatementExecute(i);
        ProcessAppMessages();
    }
    // Stopped inside a replacement: none of it stays.
    if (FGroupLast >= 0) RollBackGroup();
    DisconnectFromDatabase();
    if (stoppedAt >= 0) {
        LogInterrupted(stoppedAt, run);
        return false;
    }
    if (Errors == 0) {
        LogNextLine("< Script executed succesfully! >");
    } else {
        LogNextLine("< Script executed: " + std::to_string(Errors) + " errors... >");
        result = false;
    }
    return result;
}

void TIBSQLExec::RunScriptStatement(TStatement& St, TScriptRun& Run) {
    switch (St.Typ) {
    case stConnect:
        RunConnect(St, Run);
        break;
    case stStatement:
    case stProcedure:
    case stTrigger: {
        if (St.Disabled) {
            if (ShowFullLog()) {
                LogNextLine("< Skip SQL >:");
                for (Integer l = 0; l < St.Lines.Count(); ++l) LogNextLine("// " + St.Lines[l]);
            } else {
                LogNextLine("< Skip SQL >: " + St.Caption());
            }
            break;
        }
        LogExec(St);
        Run.LastRun = &St;
        const Integer group = FGroupLast;
        Run.Failed = !RunStatement(St);
        if (Run.Failed) {
            if (group >= 0) Run.NotRunTo = group;
            BreakOnFailure(Run);
        } else if (FGroupLast >= 0) {
            FGroupRan.push_back(&St);
        } else {
            ++Run.Committed;
        }
        break;
    }
    case stDescription:
        RunDescription(St, Run);
        break;
    default:
        // SET statements have no effect here, and every statement commits on its own.
        break;
    }
}

void TIBSQLExec::RunConnect(TStatement& St, TScriptRun& Run) {
    std::string db, user, password, role;
    ParseConnect(St.Text(), db, user, password, role);
    if (St.Disabled) {
        LogNextLine("// Connect: " + InQuotes(db));
        return;
    }
    // A new attachment would leave a gap in which another process may take the embedded target.
    if (AttachedTo(db, user, role)) return;
    // Another database: the replacement ends here, committed before the attachment goes.
    if (FGroupLast >= 0) {
        EndReplacement(&St, Run);
        if (Run.Leave) return;
    }
    DisconnectFromDatabase();
    Integer dialect = 3; // the server lowers it on a dialect-1 database
    if (Varenta()) {
        const Integer asked = Varenta()->IBServerOptions().SQLDialect;
        dialect = asked >= 1 && asked <= 3 ? asked : 1;
    }
    St.ErrMsg = std::string();
    try {
        Connect(db, user, password, role, dialect);
    } catch (const std::exception& e) {
        ReportFailure(&St, e);
        Run.Failed = true;
        ++Errors;
        // Nothing after it could run on the database it names, and a later CONNECT that succeeds would run the
        // rest of the script without its beginning.
        LogNextLine("< Not connected: the rest of the script is not run >");
        Run.Leave = true;
    }
}

void TIBSQLExec::RunDescription(TStatement& St, TScriptRun& Run) {
    if (St.Disabled) {
        LogNextLine("<Skip update description>");
        return;
    }
    if (ShowFullLog()) {
        LogNextLine("< Update Description >:");
        LogNextLine(Trim(St.Text()));
    } else {
        LogNextLine("<Update Description>");
    }
    Run.LastRun = &St;
    if (UpdateDescription(&St)) {
        if (FGroupLast >= 0)
            FGroupRan.push_back(&St);
        else
            ++Run.Committed;
    } else {
        Run.Failed = true;
        ++Errors;
        if (FGroupLast >= 0) {
            Run.NotRunTo = FGroupLast;
            RollBackGroup();
        }
    }
}

void TIBSQLExec::EndReplacement(TStatement* Statement, TScriptRun& Run) {
    const Integer group = FGroupLast;
    const auto ran = static_cast<Integer>(FGroupRan.size());
    if (CommitGroup(Statement)) {
        Run.Committed += ran;
        return;
    }
    Run.NotRunTo = group;
    Run.Failed = true;
    BreakOnFailure(Run);
}

void TIBSQLExec::BreakOnFailure(TScriptRun& Run) {
    if (!BreakOnError) return;
    LogNextLine("< Break on Error! >");
    Run.Leave = true;
}

void TIBSQLExec::LogInterrupted(Integer StoppedAt, const TScriptRun& Run) {
    Integer notRun = 0;
    for (Integer i = StoppedAt; i < StatementsCount(); ++i)
        if (Runs(*Statements(i))) ++notRun;
    LogNextLine(Run.LastRun ? "< Interrupted after the statement at " + StatementPlace(*Run.LastRun) + " >"
                            : "< Interrupted before the first statement >");
    std::string summary = "< Script interrupted: " + std::to_string(Run.Committed) + " statements committed, " +
                          std::to_string(notRun) + " not run";
    if (Errors > 0) summary += ", " + std::to_string(Errors) + " errors";
    LogNextLine(summary + " >");
}

} // namespace varenta

/*
 * Runs one SQL statement on the client library's DSQL calls, from raw text to fetched rows. Edits
 * to FSQL arrive through its change events and ApplySQLChange, which scans the text into user
 * parameters (FParams), macros included. Prepare expands macros and null comparisons into a second
 * text and parameter set (FSQLParams, FProcessedSQL), then allocates, prepares and describes the
 * statement handle. ExecQuery runs it, and Next fetches rows into FCurrent. Close ends a cursor
 * and FreeHandle drops the handle. The flags FParamsBuilt, FPrepared, FExpanded and FOpen carry
 * the state between these calls, and any text change clears the prepared statement.
 */
#include "dataaccess/core/statement/Query.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Hooks.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/SQLParser.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/core/util/Strings.h"
#include "platform/streaming.h"
#include "platform/system.h"
#include "platform/text.h"

namespace varenta {

using plat::Integer;

namespace {

// Codes the client reports that leave nothing to do.
constexpr ISC_STATUS BadStatementHandle = 335544485;
constexpr ISC_STATUS CursorAlreadyClosed = 335544577;
constexpr ISC_STATUS CursorNotOpen = 335544572;

// Letters, digits, "_ # $ % ." and every byte from 0x80 up count as name characters, so bytes of
// non-ASCII encodings pass.
bool IsParamNameChar(char C) {
    unsigned char u = static_cast<unsigned char>(C);
    return std::isalnum(u) || C == '_' || C == '#' || C == '$' || C == '%' || C == '.' || u >= 0x80;
}

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// StartPos is the 1-based position of the introducer and EndPos that of the token's last
// character. In "where a = :p" the ':' gives StartPos 11 and the 'p' EndPos 12, a length of 2.
struct TToken {
    std::string Name;
    Integer StartPos = 0;
    Integer EndPos = 0;
    bool InWhere = false;
    bool Alone = false;
    bool Quoted = false;
};

// The next non-blank after Pos (0-based) is not an operator that binds the parameter into an expression.
bool AloneAfter(const std::string& T, std::size_t Pos) {
    while (Pos < T.size() && IsBlank(T[Pos])) ++Pos;
    // The end of the text or a comment after the parameter also counts as standing alone.
    if (Pos >= T.size()) return true;
    if (SqlBlockCommentAt(T, Pos) || SqlLineCommentAt(T, Pos)) return true;
    // After one of these operators the parameter is part of an arithmetic or concatenation
    // expression, and no NULL rewrite may touch it.
    return std::string_view("*+-/|").find(T[Pos]) == std::string_view::npos;
}

// A quick look for a parameter or macro introducer outside strings and comments, without copying the text.
bool MayHoldParameter(const std::string& T, char MacroChar) {
    const std::size_t n = T.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = T[i];
        std::size_t end = 0;
        if (SqlQuoteAt(T, i))
            end = SqlQuotedEnd(T, i);
        else if (SqlBlockCommentAt(T, i))
            end = SqlBlockCommentEnd(T, i);
        else if (SqlLineCommentAt(T, i))
            end = SqlLineCommentEnd(T, i);
        else if (c == ':' || c == '?' || c == MacroChar)
            return true;
        else
            continue;
        // An unterminated string or comment ends the search: nothing after it can be found.
        if (end == std::string::npos || end >= n) return false;
        // The loop's ++i then resumes at end, the first character after the skipped part.
        i = end - 1;
    }
    return false;
}

} // namespace

TDACQuery::TDACQuery(plat::TComponent* AOwner)
    : plat::TComponent(AOwner), FBase(std::make_unique<TDACBase>(this)), FSQL(std::make_unique<plat::TStringList>()),
      FParser(std::make_unique<TSQLParser>()), FSQLParams(std::make_unique<TDACXSQLDA>(this, true)),
      FCurrent(std::make_unique<TDACXSQLDA>(this, false)), FParams(std::make_unique<TDACXSQLDA>(this, true)),
      FConditions(std::make_unique<TConditions>(this)) {
    // These two events route every edit of the text to SQLChanging before it and SQLChanged after
    // it.
    FSQL->OnChanging = plat::TNotifyEvent(this, &TDACQuery::SQLChanging);
    FSQL->OnChange = plat::TNotifyEvent(this, &TDACQuery::SQLChanged);
    FBase->BeforeDatabaseDisconnect = plat::TNotifyEvent(this, &TDACQuery::BeforeDisconnect);
    FBase->BeforeTransactionEnd = plat::TNotifyEvent(this, &TDACQuery::DoTransactionEnding);
    FBase->AfterTransactionEnd = plat::TNotifyEvent(this, &TDACQuery::DoTransactionEnded);
    FBase->OnConnectionLost = plat::TNotifyEvent(this, &TDACQuery::ConnectionLost);
    // An owner that is a database or a transaction is bound at once.
    if (auto* db = dynamic_cast<TDACDatabase*>(AOwner)) FBase->SetDatabase(db);
    if (auto* tr = dynamic_cast<TDACTransaction*>(AOwner)) FBase->SetTransaction(tr);
}

TDACQuery::~TDACQuery() {
    Destroying();
    plat::CallHandled([&] { Close(); });
    plat::CallHandled([&] { FreeHandle(); });
    // The text handlers are detached so no later change to FSQL calls into this query.
    FSQL->OnChanging = plat::TNotifyEvent();
    FSQL->OnChange = plat::TNotifyEvent();
}

namespace {
// The names are listed in the set's bit order for the published "Options" property.
const plat::TEnumInfo& QueryOptionInfo() {
    static const plat::TEnumInfo info{
        "TpDACQueryOption",
        {"qoStartTransaction", "qoAutoCommit", "qoTrimCharFields", "qoNoForceIsNull", "qoFreeHandleAfterExecute"}};
    return info;
}
} // namespace

const plat::TPropList& TDACQuery::PublishedProperties() const {
    using Q = TDACQuery;
    static const plat::TPropList props =
        plat::TPropList::Inherit(TComponent::PublishedProperties())
            .Object<Q>("Conditions", [](const Q& q) { return q.FConditions.get(); })
            .Component<Q>("Transaction", &Q::Transaction, &Q::SetTransaction)
            .Component<Q>("Database", &Q::Database, [](Q& q, TDACDatabase* db) { q.SetDatabase(db); })
            .Bool<Q>("GoToFirstRecordOnExecute", &Q::FGoToFirstRecordOnExecute, &Q::FGoToFirstRecordOnExecute, true)
            .Bool<Q>("ParamCheck", &Q::FParamCheck, &Q::FParamCheck, true)
            .Object<Q>("SQL", [](const Q& q) { return q.FSQL.get(); })
            .Set<Q>("Options", QueryOptionInfo(), &Q::FOptions, &Q::FOptions, 0);
    return props;
}

void TDACQuery::DefineProperties(plat::TFiler& Filer) {
    TComponent::DefineProperties(Filer);
    // Older streams stored some options as separate booleans; each is read into or out of
    // FOptions, and written only while its bit is set. qoFreeHandleAfterExecute travels only in
    // "Options".
    static const std::pair<const char*, TpDACQueryOption> kOptions[] = {
        {"qoAutoCommit", TpDACQueryOption::qoAutoCommit},
        {"qoStartTransaction", TpDACQueryOption::qoStartTransaction},
        {"qoTrimCharFields", TpDACQueryOption::qoTrimCharFields},
        {"qoNoForceIsNull", TpDACQueryOption::qoNoForceIsNull},
    };
    for (const auto& [name, option] : kOptions) {
        TpDACQueryOption bit = option;
        Filer.DefineProperty(
            name,
            [this, bit](plat::TReader& r) {
                if (r.ReadBoolean()) {
                    FOptions.Include(bit);
                } else {
                    FOptions.Exclude(bit);
                }
            },
            [this, bit](plat::TWriter& w) { w.WriteBoolean(FOptions.Contains(bit)); }, FOptions.Contains(bit));
    }
}

IIBClientLibrary& TDACQuery::Library() {
    return Database()->ClientLibrary();
}

ISC_STATUS TDACQuery::Call(ISC_STATUS Status, bool Raise) {
    // A positive status is an error from the client API; with Raise, the database reports it
    // before the status check.
    if (Raise && Status > 0) Database()->RaiseStatusError(this);
    return CheckClientStatus(Status, false, Library(), this);
}

Integer TDACQuery::Dialect() const {
    // Without a database, dialect 3 is assumed.
    return Database() ? Database()->SQLDialect() : 3;
}

std::string TDACQuery::OwnerPath() const {
    return ComponentPath(this);
}

void TDACQuery::SetDatabase(TDACDatabase* Value) {
    if (Value == Database()) return;
    // A prepared handle belongs to the old database's connection, so it is dropped first.
    if (FPrepared) FreeHandle();
    FBase->SetDatabase(Value);
}

void TDACQuery::SetTransaction(TDACTransaction* Value) {
    FBase->SetTransaction(Value);
}

// --- text changes -------------------------------------------------------------------------------------------

void TDACQuery::CheckOpen(const std::string& Operation) {
    // Error 29 refuses an operation on a closed query, and error 28 below one on an open query.
    if (!FOpen) throw EDACClientError(29, nullptr, plat::Format(ClientErrorText(29), Operation, Name()));
}

void TDACQuery::CheckClosed(const std::string& Operation) {
    if (FOpen) throw EDACClientError(28, nullptr, plat::Format(ClientErrorText(28), Operation, Name()));
}

void TDACQuery::SQLChanging(plat::TObject*) {
    // Throws before anything changes, so an open query's text stays as it was.
    CheckClosed("change sql text");
    // A text set from outside replaces whatever the conditions had made of the old one.
    if (FConditions && !FConditions->Busy()) FConditions->ForgetApplied();
    if (OnSQLChanging) OnSQLChanging(this);
    // The prepared handle belongs to the old text.
    FreeHandle();
    FParamsChanged = false;
}

void TDACQuery::SQLChanged(plat::TObject*) {
    // While a stream is read, the text waits for the properties after it (Loaded builds the parameters).
    if (ComponentState().Contains(plat::csLoading)) {
        FParamsBuilt = false;
        return;
    }
    // While a BeginSQLChange lock is held, the rebuild waits for the matching EndSQLChange.
    if (FSQLChangeLock == 0) ApplySQLChange();
}

void TDACQuery::Loaded() {
    TComponent::Loaded();
    if (!FParamsBuilt) ApplySQLChange();
}

std::string TDACQuery::WhereClause(Integer Index) const {
    return WhereClauseOf(FSQL->Text(), Index);
}

std::string TDACQuery::OrderByClause() const {
    return OrderByClauseOf(FSQL->Text());
}

void TDACQuery::RewriteSQL(const std::function<void(TSQLParser&)>& Edit) {
    // Applied conditions are taken out so the parser edits the user's own text. The SetText below
    // makes the conditions forget the saved text, so the later Apply saves the edited text as its
    // new base.
    bool applied = FConditions->Applied();
    if (applied) FConditions->CancelApply();
    TSQLParser parser(FSQL->Text());
    Edit(parser);
    FSQL->SetText(parser.Text());
    if (applied) FConditions->Apply();
}

void TDACQuery::SetOrderByClause(const std::string& Value) {
    RewriteSQL([&](TSQLParser& p) { p.ReplaceOrderBy(Value); });
}

void TDACQuery::SetPlanClause(const std::string& Value) {
    RewriteSQL([&](TSQLParser& p) { p.ReplacePlan(Value); });
}

void TDACQuery::EndSQLChange() {
    // Only the outermost EndSQLChange rebuilds; a call with no lock held does nothing.
    if (FSQLChangeLock > 0 && --FSQLChangeLock == 0) ApplySQLChange();
}

void TDACQuery::ApplySQLChange() {
    std::string text = FSQL->Text();
    FParser->SetText(text);
    ++FSQLChangeCount;
    // The modified table is worked out again on the next ModifyTable call.
    FModifyTableKnown = false;
    FParamCheckInEffect = FParamCheck;
    // Without ParamCheck, or with no introducer in the text, the query has no parameters and the
    // text is sent as written.
    if (FParamCheckInEffect && MayHoldParameter(text, FMacroChar)) {
        PreprocessSQL(text, true);
    } else {
        FParams->SetCount(0);
        FSQLParams->SetCount(0);
        FProcessedSQL = text;
        FreeHandle();
    }
    FParamsBuilt = true;
}

// --- preprocessing ------------------------------------------------------------------------------------------

void TDACQuery::PreprocessSQL(const std::string& Text, bool UserMode) {
    // A small state machine scans the text once. It tracks whether the scan is inside a WHERE
    // clause by counting parentheses, so a subquery's WHERE ends at the closing parenthesis that
    // takes the depth below zero.
    enum { Normal, ParamName, Macro } state = Normal;
    std::vector<TToken> tokens;
    const std::size_t n = Text.size();
    bool inWhere = false;
    Integer depth = 0;
    bool delimitedMacro = false;
    TToken tok;
    auto parseError = [&](const char* What) {
        throw EDACClientError(51, nullptr, plat::Format(ClientErrorText(51), OwnerPath(), What));
    };
    auto endToken = [&](std::size_t Last) {
        tok.EndPos = static_cast<Integer>(Last + 1);
        tok.InWhere = inWhere;
        tok.Alone = inWhere && AloneAfter(Text, Last + 1);
        tokens.push_back(tok);
        state = Normal;
    };
    for (std::size_t i = 0; i < n; ++i) {
        char c = Text[i];
        char next = i + 1 < n ? Text[i + 1] : '\0';
        switch (state) {
        case Normal:
            if (!inWhere) {
                if (SqlKeywordAt(Text, i, "WHERE")) {
                    inWhere = true;
                    depth = 0;
                    // Together with the loop's ++i, this steps past the five letters of WHERE.
                    i += 4;
                    continue;
                }
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth < 0) inWhere = false;
            } else if (WhereEndKeywordAt(Text, i)) {
                inWhere = false;
            }
            // Quotes are checked after the WHERE tracking, so a parenthesis opening a string still
            // moves the depth.
            if (SqlQuoteAt(Text, i)) {
                std::size_t end = SqlQuotedEnd(Text, i);
                if (end == std::string::npos) parseError("EOF in string detected");
                // The loop's ++i continues at the first character after the closing quote.
                i = end - 1;
            } else if (c == ':' || c == '?') {
                tok = TToken();
                tok.StartPos = static_cast<Integer>(i + 1);
                state = ParamName;
                // A quoted name runs to the next double quote, and the token ends on that quote.
                if (next == '"') {
                    tok.Quoted = true;
                    std::size_t close = Text.find('"', i + 2);
                    if (close == std::string::npos) parseError("Parameter name expected");
                    tok.Name = Text.substr(i + 2, close - i - 2);
                    i = close;
                    endToken(i);
                } else if (!IsParamNameChar(next)) {
                    parseError("Parameter name expected");
                }
                continue;
            } else if (SqlBlockCommentAt(Text, i)) {
                std::size_t end = SqlBlockCommentEnd(Text, i);
                if (end == std::string::npos) parseError("EOF in comment detected");
                i = end - 1;
                continue;
            } else if (SqlLineCommentAt(Text, i)) {
                // the line break ends the comment and goes with it
                i = SqlLineCommentEnd(Text, i);
                continue;
            } else if (c == FMacroChar) {
                tok = TToken();
                tok.StartPos = static_cast<Integer>(i + 1);
                tok.Name = std::string(1, FMacroChar);
                // A doubled macro character starts a delimited macro that ends at the next macro
                // character. Writing M for the macro character, "MMtableM" gives the name
                // "Mtable", and an undelimited "Mtable " gives the same name, ending before the
                // blank.
                delimitedMacro = next == FMacroChar;
                if (delimitedMacro) ++i;
                state = Macro;
                // A macro character followed by the end, a space or a CR cannot start a name.
                if (!delimitedMacro && (next == '\0' || next == ' ' || next == '\r'))
                    parseError("Parameter name expected");
                continue;
            }
            break;
        case ParamName:
            tok.Name += c;
            // The name ends with the last character before a non-name character.
            if (!IsParamNameChar(next)) endToken(i);
            break;
        case Macro:
            if (delimitedMacro) {
                if (c == FMacroChar) {
                    endToken(i);
                } else {
                    tok.Name += c;
                }
            } else {
                tok.Name += c;
                // the end of the text ends a blank-terminated macro too
                if (next == '\0' || next == ' ' || next == '\r' || next == '\n' || next == '\t') endToken(i);
            }
            break;
        }
    }
    // A delimited macro still open at the end of the text has no closing character.
    if (state == Macro) parseError("Parameter name expected");

    // One entry per token; values the caller set move over, occurrence by occurrence.
    TDACXSQLDA& previous = UserMode ? *FParams : *FSQLParams;
    auto fresh = std::make_unique<TDACXSQLDA>(this, true);
    std::vector<const TToken*> kept;
    for (const TToken& t : tokens)
        if (UserMode || t.Quoted || t.Name[0] != FMacroChar) kept.push_back(&t);
    fresh->SetCount(static_cast<Integer>(kept.size()));
    for (Integer i = 0; i < fresh->Count(); ++i) {
        const TToken& t = *kept[i];
        TDACXSQLVAR& v = fresh->Vars(i);
        std::string name = t.Name;
        std::string macroDefault;
        bool isMacro = !t.Quoted && name[0] == FMacroChar;
        if (isMacro) {
            // The token holds name and default together; a default starting with '#' marks a macro
            // whose value is quoted.
            auto parts = SplitMacroToken(name, FMacroChar);
            name = parts.first.substr(1);
            macroDefault = parts.second;
        }
        fresh->AddName(name, i, t.Quoted);
        v.IsMacro = isMacro;
        v.StartPos = t.StartPos;
        v.EndPos = t.EndPos;
        v.InWhere = t.InWhere;
        v.AloneInWhere = t.Alone;
        // Old entries are matched by name, and the match is erased below, so a later token with
        // the same name finds no old entry.
        auto found = previous.Count() ? previous.FNames.find(v.Name()) : previous.FNames.end();
        // a macro still at its old default takes the new default
        if (found != previous.FNames.end() && isMacro && previous.Vars(found->second).IsMacro &&
            previous.Vars(found->second).AsString() == previous.Vars(found->second).MacroDefault)
            found = previous.FNames.end();
        if (found != previous.FNames.end()) {
            TDACXSQLVAR& old = previous.Vars(found->second);
            // The old value moves over together with its change flag and the value last expanded
            // or executed.
            if (old.SqlVar()->sqltype >= 2) v.ApplyRecord(*old.SqlVar());
            v.OldValue = old.OldValue;
            v.MacroQuoted = old.MacroQuoted;
            v.Changed = old.Changed;
            v.MacroDefault = !macroDefault.empty() && macroDefault[0] == '#' ? macroDefault.substr(1) : macroDefault;
            previous.FNames.erase(found);
        } else if (isMacro) {
            // A new macro starts with its default as its text value and counts as changed.
            v.MacroQuoted = !macroDefault.empty() && macroDefault[0] == '#';
            v.MacroDefault = v.MacroQuoted ? macroDefault.substr(1) : macroDefault;
            v.Changed = true;
            v.ApplyValue(SQL_TEXT, v.MacroDefault.data(), static_cast<Integer>(v.MacroDefault.size()));
        } else {
            v.Changed = false;
        }
    }
    if (UserMode) {
        FParams = std::move(fresh);
    } else {
        // The text with each token blanked at its own length, so positions stay those of the text.
        std::string out = Text;
        for (const TToken& t : tokens) {
            auto start = static_cast<std::size_t>(t.StartPos - 1);
            auto len = static_cast<std::size_t>(t.EndPos - t.StartPos + 1);
            out.replace(start, len, len, ' ');
            if (t.Quoted || t.Name[0] != FMacroChar) out[start] = '?';
        }
        FSQLParams = std::move(fresh);
        FProcessedSQL = std::move(out);
    }
}

std::string TDACQuery::ExpandedSQLText() {
    // Built front to back in one pass: replacing tokens in place would move the rest of the text each time.
    const std::string text = FSQL->Text();
    std::string out;
    // room for every null comparison to become " IS NOT NULL "
    out.reserve(text.size() + 16 * static_cast<std::size_t>(FParams->Count()));
    std::size_t copied = 0; // the text before this position is in out
    FExpanded = false;
    for (Integer i = 0; i < FParams->Count(); ++i) {
        TDACXSQLVAR& v = FParams->Vars(i);
        auto start = static_cast<std::size_t>(v.StartPos - 1);
        auto end = static_cast<std::size_t>(v.EndPos); // one past the token
        // A token with no position, one overlapping text already copied, or one past the end of
        // the text is left as written.
        if (v.StartPos < 1 || start < copied || end > text.size()) continue;
        if (v.IsMacro) {
            // A null macro expands to nothing; a quoted one is wrapped in single quotes.
            std::string value = v.IsNull() ? std::string() : v.AsString();
            if (v.MacroQuoted) value = "'" + value + "'";
            out.append(text, copied, start - copied);
            out += value;
            copied = end;
            // The expanded value is recorded so that Prepare can tell when the macro's value has
            // changed.
            v.OldValue = plat::Variant(value);
            FExpanded = true;
        } else if (!FOptions.Contains(TpDACQueryOption::qoNoForceIsNull) && v.IsNull() && v.InWhere && v.AloneInWhere) {
            out.append(text, copied, start - copied);
            // copied is moved to the token's start, so on every continue below the token itself is
            // copied later unchanged.
            copied = start;
            auto p = static_cast<Integer>(out.size()) - 1;
            while (p >= 0 && (IsBlank(out[p]) || out[p] == '\0' || out[p] == ';')) --p;
            if (p < 0) continue;
            std::string replacement;
            Integer opStart = p;
            if (out[p] == '=') {
                if (p > 0 && (out[p - 1] == '!' || out[p - 1] == '^' || out[p - 1] == '~')) {
                    opStart = p - 1;
                    replacement = " IS NOT NULL ";
                } else if (p > 0 && (out[p - 1] == '<' || out[p - 1] == '>')) {
                    continue;
                } else {
                    replacement = " IS NULL ";
                }
            } else if (out[p] == '>' && p > 0 && out[p - 1] == '<') {
                opStart = p - 1;
                replacement = " IS NOT NULL ";
            } else {
                continue;
            }
            // The operator is cut from the output and the token skipped, so the parameter
            // disappears from the text.
            out.resize(static_cast<std::size_t>(opStart));
            out += replacement;
            copied = end;
            // A null OldValue records that the NULL form was used.
            v.OldValue = plat::Variant::Null();
            FExpanded = true;
        }
    }
    out.append(text, copied);
    return out;
}

void TDACQuery::RefreshExpandedSQL() {
    Close();
    FreeHandle();
    PreprocessSQL(ExpandedSQLText(), false);
    FParamsChanged = false;
}

void TDACQuery::ExpandIfParamsChanged() {
    if (FParamsChanged) RefreshExpandedSQL();
}

// --- prepare and execute ------------------------------------------------------------------------------------

void TDACQuery::StartTransactionIfAsked() {
    // Starts a transaction only when the option is set and the bound transaction is not active.
    if (FOptions.Contains(TpDACQueryOption::qoStartTransaction) && Transaction() && !Transaction()->Active())
        Transaction()->StartTransaction();
}

std::string TDACQuery::SqlInfo(char Item, std::size_t Size) {
    // The reply buffer is Size bytes, zero-filled, for a single requested item.
    std::string reply(Size, '\0');
    Call(Library().isc_dsql_sql_info(StatusVector(), &FHandle, 1, &Item, static_cast<short>(Size), reply.data()));
    return reply;
}

void TDACQuery::Prepare() {
    if (FOpen) Close();
    FBase->CheckDatabase();
    StartTransactionIfAsked();
    FBase->CheckTransaction();
    if (!FParamsBuilt) ApplySQLChange();
    // Re-expansion is needed when not prepared or after a parameter change. It is also needed when
    // a macro's value differs from what was expanded, or a lone WHERE parameter's nullness differs
    // from the form used. Prepared with p null ("IS NULL"), setting p to 5 makes IsNull false
    // against a null OldValue, so the text is rebuilt.
    if (FParamCheckInEffect && FParams->Count() > 0) {
        bool again = !FPrepared || FParamsChanged;
        for (Integer i = 0; !again && i < FParams->Count(); ++i) {
            TDACXSQLVAR& v = FParams->Vars(i);
            if (v.IsMacro) {
                std::string value = v.IsNull() ? std::string() : v.AsString();
                if (v.MacroQuoted) value = "'" + value + "'";
                again = v.OldValue.IsEmpty() || v.OldValue.IsNull() || v.OldValue.AsString() != value;
            } else if (v.AloneInWhere) {
                again = v.IsNull() != v.OldValue.IsNull();
            }
        }
        if (again) {
            std::string expanded = ExpandedSQLText();
            PreprocessSQL(expanded, false);
            FParamsChanged = false;
            // Dropping the handle forces the preparation below for the new text.
            FreeHandle();
        }
    }
    if (FPrepared) return;
    if (plat::Trim(FProcessedSQL).empty())
        throw EDACClientError(37, nullptr, plat::Format(ClientErrorText(37), "Prepare"));
    Call(Library().isc_dsql_alloc_statement2(StatusVector(), FBase->DBHandle(), &FHandle));
    // Room for one output column; DescribeOutput grows the descriptor when the statement has more.
    FCurrent->SetCount(1);
    Call(Library().isc_dsql_prepare(StatusVector(), FBase->TRHandle(), &FHandle, 0, FProcessedSQL.c_str(),
                                    static_cast<unsigned short>(Dialect()), FCurrent->AsXSQLDA()));
    std::string reply = SqlInfo(isc_info_sql_stmt_type, 8);
    // The reply holds the item byte, a 2-byte length, then the value of that length;
    // isc_vax_integer reads these little-endian numbers.
    if (reply[0] != isc_info_sql_stmt_type) DACClientError(0);
    Integer len = static_cast<Integer>(Library().isc_vax_integer(reply.data() + 1, 2));
    FSQLType = static_cast<plat::Byte>(Library().isc_vax_integer(reply.data() + 3, static_cast<short>(len)));
    if (FSQLType == SQLSelectForUpdate) {
        // A SELECT FOR UPDATE needs a named cursor; a random 10-digit name is made once and kept
        // for later preparations.
        if (FCursorName.empty()) FCursorName = RandomDigits(10);
        Call(Library().isc_dsql_set_cursor_name(StatusVector(), &FHandle, FCursorName.c_str(), 0));
    }
    switch (FSQLType) {
    case SQLGetSegment:
    case SQLPutSegment:
    case SQLStartTransaction:
        // Blob segment and transaction-start statements are refused: the handle is dropped and
        // error 2 is raised.
        FreeHandle();
        DACClientError(2);
    case SQLSelect:
    case SQLInsert:
    case SQLUpdate:
    case SQLDelete:
    case SQLExecProcedure:
    case SQLSelectForUpdate:
        DescribeInput(FExpanded);
        // Only these kinds return rows or output values; the others keep no output columns.
        if (FSQLType == SQLSelect || FSQLType == SQLExecProcedure || FSQLType == SQLSelectForUpdate)
            DescribeOutput();
        else
            FCurrent->SetCount(0);
        // Expanded statements convert the user's values to the types described for the
        // placeholders.
        if (FExpanded) AdaptUserParams();
        FSQLParams->CreateArrayAccessors(Library(), FBase->DBHandle(), FBase->TRHandle());
        FCurrent->CreateArrayAccessors(Library(), FBase->DBHandle(), FBase->TRHandle());
        break;
    default: // DDL, commit, rollback, and Firebird's SET GENERATOR and SAVEPOINT: nothing to describe
        FCurrent->SetCount(0);
        break;
    }
    FPrepared = true;
    if (ISqlTrace* hook = SqlTrace()) hook->Prepare(this);
}

void TDACQuery::DescribeInput(bool Expanded) {
    // An expanded statement binds FSQLParams; otherwise the user parameters are bound directly.
    TDACXSQLDA& inUse = Expanded ? *FSQLParams : *FParams;
    if (inUse.Count() == 0) {
        if (!Expanded) FSQLParams->SetCount(0);
        return;
    }
    TDACXSQLDA& sp = *FSQLParams;
    std::vector<plat::Variant> saved(static_cast<std::size_t>(sp.Count()));
    // Values of changed entries are saved, and also set as OldValue, before the describe resets
    // the descriptor.
    for (Integer i = 0; i < sp.Count(); ++i)
        if (sp.Vars(i).Changed) saved[i] = sp.Vars(i).AsVariant();
    for (Integer i = 0; i < sp.Count(); ++i) sp.Vars(i).OldValue = saved[i];
    // Each entry's data and indicator pointers are kept and restored after the describe, so the
    // entries go on using their own buffers.
    std::vector<std::pair<ISC_SCHAR*, ISC_SHORT*>> buffers;
    for (Integer i = 0; i < sp.Count(); ++i)
        buffers.emplace_back(sp.Vars(i).SqlVar()->sqldata, sp.Vars(i).SqlVar()->sqlind);
    Call(Library().isc_dsql_describe_bind(StatusVector(), &FHandle, 1, sp.AsXSQLDA()));
    // The describe must report exactly one input per entry; any other count raises error 0.
    if (sp.AsXSQLDA()->sqld != sp.Count()) DACClientError(0);
    for (Integer i = 0; i < sp.Count(); ++i) {
        sp.Vars(i).SqlVar()->sqldata = buffers[i].first;
        sp.Vars(i).SqlVar()->sqlind = buffers[i].second;
    }
    if (!Expanded) {
        for (Integer i = 0; i < FParams->Count() && i < sp.Count(); ++i) {
            TDACXSQLVAR& user = FParams->Vars(i);
            const XSQLVAR& d = *sp.Vars(i).SqlVar();
            // The low bit of sqltype is the nullable flag, so it is masked off here and kept from
            // the user's own type below.
            Integer dtype = d.sqltype & ~1;
            // A null parameter takes the described type, length, scale and subtype with a zeroed
            // buffer, staying null. VARCHAR(20) gives sqllen 20 and 22 bytes, the extra 2 for the
            // length prefix.
            if (user.IsNull()) {
                XSQLVAR& u = *user.SqlVar();
                u.sqltype = static_cast<short>(dtype | (u.sqltype & 1));
                u.sqllen = d.sqllen;
                u.sqlscale = d.sqlscale;
                u.sqlsubtype = d.sqlsubtype;
                Integer size = d.sqllen + (dtype == SQL_VARYING ? 2 : 0);
                user.ReallocData(size);
                std::memset(u.sqldata, 0, static_cast<std::size_t>(size < 1 ? 1 : size));
                user.DescribedSQLType = dtype;
                user.ApplyNull(true);
            } else if (user.SQLType() != SQL_BLOB && user.SQLType() != SQL_ARRAY &&
                       (dtype == SQL_BLOB || dtype == SQL_ARRAY)) {
                std::string text = user.AsString();
                user.SqlVar()->sqltype = static_cast<short>(dtype | (user.SqlVar()->sqltype & 1));
                user.SqlVar()->sqllen = d.sqllen;
                user.DescribedSQLType = dtype;
                sp.Vars(i).DescribedSQLType = dtype;
                user.SetAsString(text);
            } else {
                user.DescribedSQLType = dtype;
            }
        }
    }
    sp.Initialize();
    for (Integer i = 0; i < sp.Count(); ++i) {
        TDACXSQLVAR& v = sp.Vars(i);
        if (v.SQLType() == SQL_BLOB || v.SQLType() == SQL_ARRAY) continue;
        // Saved values are put back after Initialize; a VARYING entry with no value is switched to
        // TEXT.
        if (!saved[i].IsEmpty()) {
            v.SetAsVariant(saved[i]);
        } else if (v.SQLType() == SQL_VARYING) {
            v.SqlVar()->sqltype = SQL_TEXT;
        }
    }
}

void TDACQuery::DescribeOutput() {
    // The prepare described only as many columns as sqln then allowed; a descriptor allocated larger for an
    // earlier text still holds that text's columns beyond them.
    Integer columns = FCurrent->AsXSQLDA()->sqld;
    // Only when the statement has more columns than the descriptor has room for is it grown and
    // described again.
    if (columns > FCurrent->AsXSQLDA()->sqln) {
        FCurrent->SetCount(columns);
        Call(Library().isc_dsql_describe(StatusVector(), &FHandle, 1, FCurrent->AsXSQLDA()));
    }
    FCurrent->SetCount(columns);
    FCurrent->Initialize();
}

void TDACQuery::AdaptUserParams() {
    // FNameList ends up holding the expanded statement's parameter names that have no user
    // parameter.
    FNameList.clear();
    for (Integer i = 0; i < FParams->Count(); ++i) {
        TDACXSQLVAR& user = FParams->Vars(i);
        auto it = FSQLParams->FNames.find(user.Name());
        if (it == FSQLParams->FNames.end()) continue;
        TDACXSQLVAR& d = FSQLParams->Vars(it->second);
        Integer dtype = d.DescribedSQLType;
        Integer utype = user.SQLType();
        if ((dtype == SQL_TIMESTAMP || dtype == SQL_TYPE_DATE) && !user.IsNull() &&
            (utype == SQL_DOUBLE || utype == SQL_FLOAT || utype == SQL_D_FLOAT)) {
            // A floating value bound to a date or timestamp is taken as a date-time number.
            user.SetAsDateTime(user.AsFloat());
        } else if ((dtype == SQL_BLOB || dtype == SQL_ARRAY) && utype != dtype) {
            if (user.IsNull()) {
                // A null parameter for a blob or array takes that type with a zero id and stays
                // null.
                ISC_QUAD id{};
                user.SqlVar()->sqltype = static_cast<short>(dtype | (user.SqlVar()->sqltype & 1));
                user.ApplyValue(static_cast<short>(dtype), &id, sizeof id);
                user.ApplyNull(true);
            } else if (dtype == SQL_BLOB) {
                std::string text = user.AsString();
                user.SqlVar()->sqltype = static_cast<short>(dtype | (user.SqlVar()->sqltype & 1));
                user.SetAsString(text);
            }
        }
    }
    for (const auto& [name, index] : FSQLParams->FNames)
        if (FParams->FNames.find(name) == FParams->FNames.end()) FNameList.push_back(name);
}

void TDACQuery::ExecQuery() {
    if (BeforeExecute) BeforeExecute(this);
    FCurrent->ClearValues();
    StartTransactionIfAsked();
    // With parameters, Prepare always runs, because only it detects a changed macro or NULL form;
    // it returns early when nothing changed.
    if ((FParamCheckInEffect && FParams->Count() > 0) || !FPrepared) Prepare();
    XSQLDA* input = nullptr;
    if (FExpanded) {
        // An expanded statement binds FSQLParams, so the user's values are copied into it first.
        FSQLParams->AssignValues(*FParams);
        if (FSQLParams->Count()) input = FSQLParams->AsXSQLDA();
    } else if (FParams->Count()) {
        input = FParams->AsXSQLDA();
    }
    TDACTransaction* tr = Transaction();
    try {
        plat::Cardinal start = plat::GetTickCount();
        // The transaction hears of the statement before (0) and after (1) execution.
        tr->DoOnSQLExec(this, 0);
        auto dialect = static_cast<unsigned short>(Dialect());
        switch (FSQLType) {
        case SQLSelect:
        case SQLSelectForUpdate:
            // Re-executing a select closes the previous cursor first.
            if (FOpen) Close();
            Call(Library().isc_dsql_execute(StatusVector(), FBase->TRHandle(), &FHandle, dialect, input));
            FOpen = true;
            FBOF = true;
            FEOF = false;
            FRecordsFetched = 0;
            FSingleRow = false;
            FCurrent->ClearValues();
            // With GoToFirstRecordOnExecute, the first row is fetched at once, so FCurrent holds
            // it on return.
            if (FGoToFirstRecordOnExecute) Next();
            break;
        case SQLExecProcedure:
            // A procedure is dropped and prepared again before each run, and the input is then
            // rebound because Prepare may have replaced FSQLParams.
            FreeHandle();
            Prepare();
            if (FExpanded) {
                FSQLParams->AssignValues(*FParams);
                input = FSQLParams->Count() ? FSQLParams->AsXSQLDA() : nullptr;
            } else {
                input = FParams->Count() ? FParams->AsXSQLDA() : nullptr;
            }
            Call(Library().isc_dsql_execute2(StatusVector(), FBase->TRHandle(), &FHandle, dialect, input,
                                             FCurrent->AsXSQLDA()));
            // isc_dsql_execute2 returns the procedure's single output row straight into FCurrent.
            FSingleRow = true;
            break;
        default:
            Call(Library().isc_dsql_execute(StatusVector(), FBase->TRHandle(), &FHandle, dialect, input));
            break;
        }
        FLastExecutionTime = plat::GetTickCount() - start;
        if (ISqlTrace* hook = SqlTrace()) hook->Execute(this);
        if (FParamCheckInEffect && FParams->Count() > 0) {
            for (Integer i = 0; i < FParams->Count(); ++i) {
                TDACXSQLVAR& v = FParams->Vars(i);
                // Executed values become OldValue for the next comparison in Prepare; macros keep
                // the value from their expansion.
                if (v.Changed && !v.IsMacro) v.OldValue = v.AsVariant();
            }
        }
        tr->DoOnSQLExec(this, 1);
    } catch (const std::exception& e) {
        if (ISqlTrace* hook = SqlTrace()) hook->ExecuteFailed(this, plat::ExceptionMessage(e));
        throw;
    }
    // Commits only after a successful run; a transaction whose TimeoutAction is TACommitRetaining
    // commits retaining.
    if (FOptions.Contains(TpDACQueryOption::qoAutoCommit)) {
        if (tr->TimeoutAction() == TACommitRetaining)
            tr->CommitRetaining();
        else
            tr->Commit();
    }
    FParamsChanged = false;
    // The handle is freed here only for statements that leave no open cursor; open cursors wait
    // for Eof.
    if (!FOpen && FOptions.Contains(TpDACQueryOption::qoFreeHandleAfterExecute)) FreeHandle();
    if (AfterExecute) AfterExecute(this);
}

TDACXSQLDA* TDACQuery::Next() {
    // Past the end, no fetch is made and nullptr is answered.
    if (FEOF) return nullptr;
    CheckOpen("fetch next record");
    if (BeforeFetch) {
        bool stop = false;
        BeforeFetch(FRecordsFetched, stop);
        // A stop request aborts unless an owner is still loading.
        if (stop && !HasLoadingOwner(this)) plat::Abort();
    }
    ISC_STATUS s = Library().isc_dsql_fetch(StatusVector(), &FHandle, static_cast<unsigned short>(Dialect()),
                                            FCurrent->AsXSQLDA());
    // The fetch answers 100 when the cursor has no more rows.
    if (s == 100) {
        CheckClientStatus(0, false, Library(), this);
        FEOF = true;
        if (ISqlTrace* hook = SqlTrace()) hook->Fetch(this, true);
        return nullptr;
    }
    if (s > 0) {
        // Firebird reports a fetch on a closed cursor with the code third in the vector
        if (StatusCodeIn({CursorNotOpen})) {
            CheckClientStatus(0, false, Library(), this);
            FEOF = true;
            if (ISqlTrace* hook = SqlTrace()) hook->Fetch(this, true);
            return nullptr;
        }
        Call(s);
    }
    ++FRecordsFetched;
    // BOF holds only after the first row has been fetched.
    FBOF = FRecordsFetched == 1;
    if (ISqlTrace* hook = SqlTrace()) hook->Fetch(this, false);
    return FCurrent.get();
}

bool TDACQuery::Eof() {
    // At the end of a cursor the handle is freed once; FreeHandle clears FOpen, so later calls
    // just answer true.
    if (FEOF && FOpen && FOptions.Contains(TpDACQueryOption::qoFreeHandleAfterExecute)) FreeHandle();
    return FEOF || !FOpen;
}

void TDACQuery::Close() {
    // Only select statements have a cursor. DSQL_close keeps the prepared statement, and the codes
    // for an already closed cursor or a bad handle are ignored.
    if (FOpen && FHandle && (FSQLType == SQLSelect || FSQLType == SQLSelectForUpdate)) {
        ISC_STATUS s = Library().isc_dsql_free_statement(StatusVector(), &FHandle, DSQL_close);
        if (s > 0 && !StatusCodeIn({BadStatementHandle, CursorAlreadyClosed})) Call(s);
        CheckClientStatus(0, false, Library(), this);
    }
    FBOF = false;
    FEOF = false;
    FOpen = false;
    FSingleRow = false;
}

void TDACQuery::FreeHandle() {
    FOpen = false;
    FCurrent->SetCount(0);
    if (FHandle) {
        ISC_STATUS s = Library().isc_dsql_free_statement(StatusVector(), &FHandle, DSQL_drop);
        // The handle is zeroed before the status check, so a failed drop is never retried with a
        // dead handle.
        FHandle = 0;
        if (s > 0 && !StatusCodeIn({BadStatementHandle})) Call(s);
    }
    FPrepared = false;
}

void TDACQuery::BeforeDisconnect(plat::TObject*) {
    Close();
    FreeHandle();
}

// After a lost connection no library call can succeed, so all state is reset without freeing
// anything.
void TDACQuery::ConnectionLost(plat::TObject*) {
    FBOF = false;
    FEOF = false;
    FOpen = false;
    FSingleRow = false;
    FHandle = 0;
    FPrepared = false;
    FCurrent->SetCount(0);
}

void TDACQuery::DoTransactionEnding(plat::TObject*) {
    if (TransactionEnding) TransactionEnding(this);
    if (BeforeTransactionEndClose) BeforeTransactionEndClose(this);
    TDACTransaction* tr = Transaction();
    // A query with FCloseOnTransactionEnd set is closed only while its transaction is committing
    // or rolling back.
    if (FCloseOnTransactionEnd && FOpen && tr &&
        (tr->State() == TDACTransaction::tsCommitting || tr->State() == TDACTransaction::tsRollingBack))
        Close();
}

void TDACQuery::DoTransactionEnded(plat::TObject*) {
    if (TransactionEnded) TransactionEnded(this);
}

// --- columns and parameters ---------------------------------------------------------------------------------

TDACXSQLVAR& TDACQuery::Fields(Integer Index) {
    // Error 41 names the bad index.
    if (Index < 0 || Index >= FieldCount()) DACClientError(41, "Field No: " + std::to_string(Index));
    return FCurrent->Vars(Index);
}

Integer TDACQuery::FieldIndex(const std::string& Name) {
    TDACXSQLVAR* v = FCurrent->ByName(Name);
    return v ? v->Index() : -1;
}

bool TDACQuery::FieldExist(const std::string& Name, Integer& Index) {
    Index = FieldIndex(Name);
    return Index != -1;
}

bool TDACQuery::ParamExist(const std::string& Name, Integer& Index) {
    TDACXSQLVAR* v = FindParam(Name);
    if (!v) return false;
    Index = v->Index();
    return true;
}

TDACXSQLVAR& TDACQuery::FieldByName(const std::string& Name) {
    TDACXSQLVAR* v = FCurrent->ByName(Name);
    if (!v) DACClientError(41, Name);
    return *v;
}

TDACXSQLDA& TDACQuery::Params() {
    // Parameters are built on first use when loading or a change lock left them unbuilt.
    if (!FParamsBuilt) ApplySQLChange();
    return *FParams;
}

TDACXSQLVAR* TDACQuery::FindParam(const std::string& Name) {
    return Params().ByName(Name);
}

TDACXSQLVAR& TDACQuery::ParamByName(const std::string& Name) {
    if (TDACXSQLVAR* v = FindParam(Name)) return *v;
    // For a text starting with "EXECUTE ", a procedure's output columns are also reachable by
    // parameter name.
    if (plat::UpperCase(plat::TrimLeft(FSQL->Text())).rfind("EXECUTE ", 0) == 0)
        if (TDACXSQLVAR* v = FCurrent->ByName(Name)) return *v;
    throw plat::Exception(plat::Format("Parameter \"%s\" does not exist in %s", Name, OwnerPath()));
}

bool TDACQuery::SameFieldNames(const std::string& A, const std::string& B) const {
    // The database's IgnoreNameCase setting makes the comparison case-blind.
    if (Database() && Database()->IgnoreNameCase()) return plat::UpperCase(A) == plat::UpperCase(B);
    return A == B;
}

Integer TDACQuery::RecordsInfo() {
    if (!FPrepared) return -1;
    // The statement kind picks which fixed offset in the reply holds the 4-byte count; other kinds
    // answer -1.
    std::string reply = SqlInfo(isc_info_sql_records, 33);
    if (reply[0] != isc_info_sql_records) DACClientError(0);
    auto at = [&](std::size_t Offset) {
        return static_cast<Integer>(Library().isc_vax_integer(reply.data() + Offset, 4));
    };
    switch (FSQLType) {
    case SQLInsert:
        return at(27);
    case SQLUpdate:
        return at(6);
    case SQLDelete:
        return at(13);
    default:
        return -1;
    }
}

const std::string& TDACQuery::ModifyTable() {
    if (!FParamsBuilt) ApplySQLChange();
    // Cached until the next text change resets FModifyTableKnown.
    if (!FModifyTableKnown) {
        switch (FParser->Kind()) {
        case TSQLKind::skUpdate:
        case TSQLKind::skInsert:
        case TSQLKind::skDelete:
            // the parser's word for a statement that names no table
            FModifyTable =
                FParser->ModifiedTable() == "Unknown" ? std::string() : ModifiedTableOf(FParser->Text(), false);
            break;
        default:
            FModifyTable.clear();
            break;
        }
        FModifyTableKnown = true;
    }
    return FModifyTable;
}

std::string TDACQuery::Plan() {
    if (!FPrepared) return {};
    switch (FSQLType) {
    case SQLSelect:
    case SQLUpdate:
    case SQLDelete:
    case SQLExecProcedure:
    case SQLSelectForUpdate:
        break;
    default:
        return {};
    }
    // The plan reply is the item byte, a 2-byte length, then the plan text from offset 3.
    std::string reply = SqlInfo(isc_info_sql_get_plan, 16385);
    if (reply[0] != isc_info_sql_get_plan) return {};
    auto len = static_cast<std::size_t>(Library().isc_vax_integer(reply.data() + 1, 2));
    return plat::Trim(reply.substr(3, len));
}

// --- blobs --------------------------------------------------------------------------------------------------

void TDACQuery::BindBlob(TDACBlobStream& Blob, short SubType) {
    // The blob is bound to this query's database and transaction, started first when the option
    // asks for it.
    StartTransactionIfAsked();
    FBase->CheckDatabase();
    FBase->CheckTransaction();
    Blob.SetDatabase(Database());
    Blob.SetTransaction(Transaction());
    Blob.SetBlobSubType(SubType);
}

std::string TDACQuery::ReadBlobBody(const ISC_QUAD& Id, short SubType) {
    TDACBlobStream blob;
    BindBlob(blob, SubType);
    blob.SetBlobID(Id);
    return blob.AsString();
}

ISC_QUAD TDACQuery::WriteBlobBody(const std::string& Body, short SubType) {
    TDACBlobStream blob;
    BindBlob(blob, SubType);
    blob.SetMode(bmWrite);
    blob.WriteBuffer(Body);
    // The blob is finished before its id is read.
    blob.Finalize();
    return blob.BlobID();
}

} // namespace varenta

// The InterBase/Firebird reader's code objects: procedures and their parameters, triggers, views, external
// functions, and the raw text of their bodies.
#include "parsers/IbParser.h"
#include "parsers/IbParserParts.h"

#include "engine/model/FldData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "platform/text.h"

namespace varenta {

using ibparts::Upper;
using plat::Byte;
using plat::Integer;

// Looks one token ahead by saving the scanner state, reading the next token and restoring it, so
// nothing is consumed whichever way the test goes.
bool TIbParser::NextIsOf() {
    const TScanState state = SaveState();
    NextToken();
    const bool of = IsWord(kw::Of, "OF");
    RestoreState(state);
    return of;
}

void TIbParser::ParseTypeOf(TFldData& Field, TPrcData& Procedure) {
    // Entered at the word TYPE, so these two reads step past TYPE and OF.
    NextToken();
    NextToken();
    if (IsIdent("COLUMN")) {
        NextToken();
        const std::string table = ReadQuotedName();
        NextNeedToken(tkDot);
        NextToken();
        const std::string column = ReadQuotedName();
        NextToken();
        // Without a collection the table and column names are kept as the script writes them and
        // no error or dependency follows; with one, the found table's and column's own names
        // replace the script's spelling.
        TTblData* found = Objs ? Objs->FindTable(table) : nullptr;
        Field.TypeOfRelation = found ? found->ObjName : table;
        TFldData* source = found ? found->FindField(column) : nullptr;
        if (Objs && !source) Error("Column not defined: " + table + "." + column + " (for TYPE OF COLUMN)");
        Field.TypeOfField = source ? source->ObjName : column;
        // The dependency carries the column's name, so the procedure depends on that one column of
        // the table.
        if (found) AddDepend(&Procedure, found, Field.TypeOfField);
        return;
    }
    // On this error the field keeps no type and the scanner stays at the offending token.
    if (!IsNameToken()) {
        Error("Missing: domain name after TYPE OF");
        return;
    }
    ParseDomainRef(Field, ReadQuotedName(), nullptr);
    Field.TypeOf = true;
    NextToken();
}

std::unique_ptr<TFldData> TIbParser::ParseParameter(TPrcData& Procedure, bool Input) {
    std::unique_ptr<TFldData> param = ParseColumn(nullptr, &Procedure);
    // DEFAULT v is read with the attributes; = v comes last.
    if (Token == tkEqual) {
        NextToken();
        param->DefaultValue = ParseDefault();
    }
    // Both default forms end in DefaultValue, so one test covers them; the parameter is still
    // returned after the error.
    if (!Input && !param->DefaultValue.empty())
        Error("Default of an output parameter: " + Procedure.ObjName + "." + param->ObjName);
    return param;
}

void TIbParser::ParseParams(TPrcData& Procedure) {
    // Each list needs "(" and ")"; an empty "()" passes because the loop ends at once when no name
    // follows the parenthesis.
    auto list = [&](bool Input) {
        NeedToken(tkLParen);
        while (IsNameToken()) {
            std::unique_ptr<TFldData> param = ParseParameter(Procedure, Input);
            const std::string name = param->ObjName;
            (Input ? Procedure.InParams : Procedure.OutParams).AddObject(name, param.release());
            // Parameters without a comma between them end the list, and the following NeedToken
            // reports the missing ")".
            if (Token != tkComma) break;
            NextToken();
        }
        NeedToken(tkRParen);
    };
    if (Token == tkLParen) list(true);
    if (Token == ibk::Returns) {
        NextToken();
        list(false);
    }
    CheckToken(ibk::As);
}

void TIbParser::ParseProcedure(Byte Verb) {
    NextToken();
    const std::string name = ReadQuotedName();
    // Before the lookup, so a routine of an external engine adds nothing to the model.
    if (PassOverExternalRoutine("procedure", name)) return;
    TPrcData* procedure = nullptr;
    if (Verb == ibk::Create) {
        procedure = AddNamed<TPrcData>(&TObjs::Prc, name);
    } else {
        procedure = Objs ? Objs->FindProcedure(name) : nullptr;
        if (!procedure) Error("ALTER'ed procedure not CREATE");
    }
    NextToken();
    // A procedure that could not be added or found is read past up to the terminator.
    if (!procedure) {
        SkipToTerm();
        return;
    }
    // Body and parameters are emptied first, so an ALTER replaces what CREATE read rather than
    // adding to it.
    procedure->Body.clear();
    DoLogNextLine("Procedure: " + name);
    procedure->ClearParams();
    ParseParams(*procedure);
    procedure->Body = ParseBody(procedure);
    NeedToken(tkTerm);
}

void TIbParser::ParseTrigger(Byte Verb) {
    NextToken();
    const std::string name = ReadQuotedName();
    NextToken();
    const bool alter = Verb == ibk::Alter;
    TTrgData* trigger = nullptr;
    if (alter) {
        trigger = Objs ? Objs->FindTrigger(name) : nullptr;
        if (!trigger) {
            Error("ALTER'ed trigger not found");
            SkipToTerm();
            return;
        }
    } else {
        if (!Objs) {
            SkipToTerm();
            return;
        }
        // The table-less test comes only when FOR is missing; when it declines, the CheckToken
        // below records the missing FOR.
        if (Token != ibk::For && PassOverTableLessTrigger(name)) return;
        if (PassOverExternalRoutine("trigger", name)) return;
        trigger = AddNamed<TTrgData>(&TObjs::Trg, name);
        if (Token == ibk::For) {
            NextToken();
            trigger->RelationName = ReadQuotedName();
            TDbObj* relation = Objs->FindTable(trigger->RelationName);
            // The dependency is on the table of that name, else on the view of that name.
            if (!relation) relation = Objs->FindView(trigger->RelationName);
            AddDepend(trigger, relation, {});
            NextToken();
        } else {
            CheckToken(ibk::For);
        }
    }
    if (Token == ibk::Active || Token == ibk::Inactive) {
        trigger->Active = Token == ibk::Active;
        NextToken();
    }
    // Only CREATE reads the timing and events; an ALTER keeps those of the trigger it changes.
    if (!alter) ParseTriggerEvents(*trigger);
    if (Token == ibk::Position) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) trigger->Position = Int32Value();
        NextToken();
    }
    // ALTER TRIGGER T INACTIVE, or POSITION n, changes only that; a body comes only after AS.
    if (alter && Token != ibk::As) {
        NeedToken(tkTerm);
        return;
    }
    DoLogNextLine("Trigger: " + name);
    CheckToken(ibk::As);
    trigger->Body = ParseBody(trigger);
    NeedToken(tkTerm);
}

void TIbParser::ParseTriggerEvents(TTrgData& Trigger) {
    // Timing sets bit 0 (0 for BEFORE, 1 for AFTER). Example: BEFORE INSERT OR UPDATE gives 0 |
    // 1<<1 | 2<<3 = 18, stored as 17; AFTER DELETE gives 1 | 3<<1 = 7, stored as 6.
    Integer type = 0;
    if (Token == ibk::Before || Token == ibk::After) {
        Trigger.Timing = Token == ibk::Before ? ttBefore : ttAfter;
        type = Token == ibk::Before ? 0 : 1;
        NextToken();
    } else {
        Error("Missing: BEFORE / AFTER");
    }
    // The server takes at most three events; each adds its code at the next two bits.
    for (int event = 0;; ++event) {
        Integer code = 0;
        if (Token == ibk::Insert) {
            code = 1;
            Trigger.Events |= teInsert;
        } else if (Token == ibk::Update) {
            code = 2;
            Trigger.Events |= teUpdate;
        } else if (Token == ibk::Delete) {
            code = 3;
            Trigger.Events |= teDelete;
        }
        // A fourth event is reported, its word consumed, and it ends the loop; its flag is still
        // set in Events.
        if (code == 0 || event >= 3) {
            Error("Missing: INSERT / UPDATE / DELETE");
            if (code != 0) NextToken();
            break;
        }
        type |= code << (1 + 2 * event);
        NextToken();
        if (Token != ibk::Or) break;
        NextToken();
    }
    Trigger.TriggerType = type - 1;
}

void TIbParser::ParseView() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto view = std::make_unique<TViwData>(Objs);
    view->ObjName = name;
    view->Line = Line;
    NextToken();
    if (Token == tkLParen) {
        // A column list gives the view's column names, each marked as belonging to this view.
        ParseNameList(view->Columns, nullptr, nullptr);
        for (Integer i = 0; i < view->ColumnCount(); ++i) view->Column(i)->TblName = name;
    }
    DoLogNextLine("View: " + name);
    CheckToken(ibk::As);
    // The select text is read even without a collection, so the scanner always passes the
    // statement; the view itself is then freed by its unique_ptr.
    view->SelectText = ParseBody(view.get());
    if (Objs) Objs->AddObj(Objs->Viw, name, view.release());
    NeedToken(tkTerm);
}

void TIbParser::ParseExternalFunction() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto function = std::make_unique<TUdfData>(Objs);
    function->ObjName = name;
    function->Line = Line;
    NextToken();
    // The type keywords take the contiguous codes Integer to Boolean, so this range admits exactly
    // the tokens that begin an argument's type; any other token ends the list.
    while (Token >= ibk::Integer && Token <= ibk::Boolean) {
        TFldData* argument = function->AddArgument("");
        ParseFieldType(*argument);
        // An external function's arguments have no segment length in the catalogue.
        argument->SegmentSize = 0;
        if (Token == ibk::Null) {
            argument->PassNull = true;
            NextToken();
        }
        // Commas between arguments are optional here.
        if (Token == tkComma) NextToken();
    }
    NeedToken(ibk::Returns);
    // The result is given either by the number of an argument (RETURNS PARAMETER n) or by a type
    // of its own.
    if (Token == ibk::Parameter) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) function->Result->ParamNo = Int32Value();
        NextToken();
    } else {
        ParseFieldType(*function->Result);
        function->Result->SegmentSize = 0;
    }
    if (Token == ibk::FreeIt) {
        function->FreeIt = true;
        NextToken();
    }
    NeedToken(ibk::EntryPoint);
    CheckToken(tkString);
    if (Token == tkString) function->EntryPoint = Undoubled(StrValue, QuoteChar);
    NextNeedToken(ibk::ModuleName);
    NextNeedToken(tkString);
    if (Token == tkString) function->ModuleName = Undoubled(StrValue, QuoteChar);
    NextNeedToken(tkTerm);
    // The function is added only with a collection, before the token after the terminator is read.
    if (Objs) Objs->AddObj(Objs->Udf, name, function.release());
    DoLogNextLine("External function: " + name);
    NextToken();
}

std::string TIbParser::ParseBody(TDbObj* Obj) {
    // A computed-by expression is the parenthesised text; a body runs up to the terminator. A trigger's body
    // starts with its AS, the others' after it.
    if (dynamic_cast<TFldData*>(Obj)) return IsqlLineBreaks(ParenText());
    // Source indices are 1-based. For a trigger whose current token is AS, the text starts at that
    // token; otherwise it starts at the scan position, after the current token.
    const Integer start = dynamic_cast<TTrgData*>(Obj) && Token == ibk::As ? FTokenBegin : ScanIndex;
    Integer end = -1;
    while (!AtEnd()) {
        const char c = NextChar();
        if (AtTerm()) {
            // end marks the terminator's first character; the loop reads its remaining characters
            // so the scanner ends past the whole terminator.
            end = ScanIndex - 1;
            for (std::size_t i = 1; i < Term.size(); ++i) NextChar();
            break;
        }
        // Comments and quoted strings are stepped over whole, so a terminator inside them does not
        // end the body.
        if ((c == '/' && PeekChar() == '*') || (c == '-' && PeekChar() == '-')) {
            SkipComment();
        } else if (c == '\'' || c == '"') {
            ScanString();
        }
    }
    // Token is set as though the terminator had been read, so the caller's NeedToken(tkTerm)
    // holds; without a terminator it is tkEOF and the text runs to the end of the source.
    Token = end < 0 ? tkEOF : tkTerm;
    TokenText = TokenName(Token);
    const Integer stop = end < 0 ? ScanIndex : end;
    // With start 10 and end 50 this takes substr(9, 40), positions 10 to 49, leaving out the
    // terminator.
    std::string text = Source.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(stop - start));
    for (char& c : text)
        if (c == '\t') c = ' ';
    return IsqlLineBreaks(plat::Trim(text));
}

} // namespace varenta

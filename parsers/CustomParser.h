// TCustomParser, the scanner and parser base of the script readers, with its error records and word list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/Types.h"
#include "platform/base.h"
#include "platform/stringlist.h"

namespace varenta {

class TObjs;
class TDbObj;
class TFldData;
class TCustomExtract;
class TCustomVarenta;
class TToolSettings;

// Token kinds every dialect shares; dialect keywords use codes from tkFirstKeyword up.
inline constexpr plat::Byte tkEOF = 0;
inline constexpr plat::Byte tkIdent = 1;
inline constexpr plat::Byte tkFloat = 2;
inline constexpr plat::Byte tkString = 3;
inline constexpr plat::Byte tkInteger = 4;
inline constexpr plat::Byte tkLParen = 5;
inline constexpr plat::Byte tkRParen = 6;
inline constexpr plat::Byte tkComma = 7;
inline constexpr plat::Byte tkMinus = 8;
inline constexpr plat::Byte tkPlus = 9;
inline constexpr plat::Byte tkStar = 10;
inline constexpr plat::Byte tkSlash = 11;
inline constexpr plat::Byte tkTerm = 12;
inline constexpr plat::Byte tkSemicolon = 13;
inline constexpr plat::Byte tkEqual = 14;
inline constexpr plat::Byte tkDot = 15;
inline constexpr plat::Byte tkColon = 16;
inline constexpr plat::Byte tkConcat = 17;
inline constexpr plat::Byte tkLess = 18;
inline constexpr plat::Byte tkGreater = 19;
inline constexpr plat::Byte tkLessEqual = 20;
inline constexpr plat::Byte tkGreaterEqual = 21;
inline constexpr plat::Byte tkNotEqual = 22;
inline constexpr plat::Byte tkDoubleEqual = 23;
// The brackets of array dimensions; InterBase/Firebird scripts only.
inline constexpr plat::Byte tkLBracket = 24;
inline constexpr plat::Byte tkRBracket = 25;
// The first code of a dialect's keywords: a token at or above it is a word of the dialect's table.
inline constexpr plat::Byte tkFirstKeyword = 30;

// The name a reader gives a token it has no name for, "<???>". Written in two pieces: whole, its "??>" is a
// trigraph, which both compilers warn of although C++20 no longer reads it.
inline constexpr const char* UnknownTokenName = "<??"
                                                "?>";

// The server's dependency object types that LinkDepend searches.
inline constexpr int dkTable = 0;
inline constexpr int dkView = 1;
inline constexpr int dkTrigger = 2;
inline constexpr int dkProcedure = 5;
inline constexpr int dkException = 7;
inline constexpr int dkIndex = 10;
inline constexpr int dkGenerator = 14;

// One recorded parse error: its text without the position suffix, and where the scanner stood.
class TErrData : public plat::TObject {
public:
    TErrData(std::string AText, plat::Integer ALine, plat::Integer APosition)
        : Text(std::move(AText)), Line(ALine), Position(APosition) {}

    std::string Text;
    plat::Integer Line = 0;
    plat::Integer Position = 0;
};

// The token code of a reserved word.
class TSymbolObject : public plat::TObject {
public:
    explicit TSymbolObject(plat::Byte ACode) : Code(ACode) {}
    plat::Byte Code = 0;
};

// A word's hash and equality with ASCII case ignored, for keyword tables looked up once per scanned word.
struct TFoldedWordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view Word) const;
};
struct TFoldedWordEqual {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const;
};

// Reserved words, sorted, each with its code; the first entry of a word wins.
class TResWordList : public plat::TStringList {
public:
    TResWordList();

    void AddWord(const std::string& Word, plat::Byte Code);
    plat::Byte WordCode(plat::Integer Index) const;
    // The code of a word added by AddWord, case ignored, without a search of the list; tkIdent when none.
    plat::Byte Code(std::string_view Word) const;

private:
    std::unordered_map<std::string, plat::Byte, TFoldedWordHash, TFoldedWordEqual> FCodes;
};

// Everything the scanner reads and sets, so that a parser can read a stretch of text again. The parser holds it
// as its base: these are the parser's own fields, saved and restored whole.
struct TScanState {
    plat::Integer Line = 1;
    plat::Integer Position = 0;
    // 1-based index in Source of the next character to read.
    plat::Integer ScanIndex = 1;
    plat::Byte Token = tkEOF;
    std::string TokenText;
    // ScanIndex when the scan of the current token began.
    plat::Integer TokenStart = 1;
    std::string Ident;
    // The value of the current integer token; 0 when it needs more than 32 bits (Int64Value holds it then).
    plat::Integer IntValue = 0;
    plat::Int64 Int64Value = 0;
    // The body of the current string literal; also the text of the current number.
    std::string StrValue;
    char QuoteChar = 0;
    double FloatValue = 0;
    char CurChar = 0;
    // 1-based index of the current token's first character.
    plat::Integer FTokenBegin = 1;
    // The input ended at an invalid character.
    bool FStopped = false;
};

class TCustomParser : public plat::TObject, public TScanState {
public:
    explicit TCustomParser(TObjs* AObjs);
    ~TCustomParser() override;

    // Records kept beyond this are only counted.
    static constexpr std::size_t MaxStoredErrors = 10000;

    plat::Integer LineCount = 0;
    std::string ScriptFile;
    std::string Source;
    std::string Term = ";";
    // The collection being filled; not owned.
    TObjs* Objs = nullptr;
    TDatabaseType Mode = dbAbstract;
    std::vector<std::unique_ptr<TErrData>> Errors;
    TResWordList ResWords;
    bool ErrorFound = false;
    // Errors recorded, stored or not, and calls of the report path, since the last ClearErrors.
    plat::Integer ErrorCount = 0;
    plat::Integer ReportCount = 0;

    virtual void DoProgress();
    virtual void DoLogNextLine(const std::string& Text);
    virtual std::string TokenName(plat::Byte Kind) const;
    // TokenName's text where the parser keeps it, so that each token's TokenText is copied, not made; nil when
    // TokenName must make it.
    virtual const std::string* KeptTokenName(plat::Byte Kind) const;
    virtual void CheckToken(plat::Byte Kind);
    virtual void NeedToken(plat::Byte Kind);
    virtual void NextNeedToken(plat::Byte Kind);
    virtual bool SkipComment();
    virtual std::string ReadQuotedName();
    virtual void ParseSizeScale(TFldData& Field);
    virtual char NextChar();
    virtual char PeekChar() const;
    virtual plat::Integer ScanNumber();
    virtual std::string ScanString();
    // Text with each CR LF made LF, as isql-fb sends a script's line breaks to the server: the texts a script
    // gives its objects (literals, quoted names, bodies, conditions) carry the breaks a database built from it
    // stores, and a statement made from them stores the same.
    static std::string IsqlLineBreaks(std::string Text);
    virtual void NextToken();
    virtual std::string ScanIdent();
    virtual std::string ScanParenthesized();
    virtual void ParseScript(const plat::TStringList& Lines, TObjs* AObjs);
    virtual void ParseText();
    virtual void Error(const std::string& Text);
    virtual std::string ErrorPosText() const;
    virtual plat::Byte KeywordCode();
    virtual std::string TermString() const;
    virtual std::string CommentText(const std::string& Text) const;

    // The first error of a parse: the comparison tool's handler with this parser as Sender, else "Error: " and
    // the text in the message box.
    void ReportError(const std::string& Text);
    // A line in the comparison tool's warning list.
    void AddWarning(const std::string& Text);
    void AddDepend(TDbObj* Obj, TDbObj* OnObj, const std::string& FieldName);
    void LinkDepend(TDbObj* Obj, const std::string& Name, std::initializer_list<int> Kinds);
    // Empties Errors and the counters and clears ErrorFound.
    void ClearErrors();
    // The scanner's whole state, and back to it.
    TScanState SaveState() const;
    void RestoreState(const TScanState& State);

    // The whole text has been read.
    bool AtEnd() const { return ScanIndex > static_cast<plat::Integer>(Source.size()); }
    // The input ended at an invalid character.
    bool Stopped() const { return FStopped; }
    // The structure's reader and comparison tool; nil when a link is missing.
    TCustomExtract* Extract() const;
    TToolSettings* Tool() const;

protected:
    // The scanner at the first character of Source, line 1, with no error yet.
    void StartText();
    // Records the invalid-character error and ends the input: nothing after it is read.
    void InvalidChar(char C);
    // Whether the text at the character just read is the terminator.
    bool AtTerm() const;
    // Reads up to the terminator and past it (or to the end).
    void SkipToTerm();
    // Text continued up to the ")" that brings Depth to 0, or to the end; literals are copied whole.
    std::string ScanBalanced(std::string Text, plat::Integer Depth);
    // The steps of NextToken after the character C just read: a quoted string or name, a word, and a symbol;
    // ScanSymbol is false when C began a comment, which it passed over.
    void ScanQuotedToken(char C);
    void ScanWordToken();
    bool ScanSymbol(char C);
    // NextToken, recording conversion errors of bad numbers and scanning on.
    void SafeNextToken();
    // The current token is a word: an identifier or a keyword, its text in Ident.
    bool IsWordToken() const { return Token == tkIdent || Token >= tkFirstKeyword; }
    // The token's own text for messages: identifier, literal or number, else its display name.
    std::string TokenValueText() const;
    // The current integer where only 32 bits are read (a length, a scale, a position): a wider number raises the
    // conversion error that names it, as the scanner did before it read 64 bits.
    plat::Integer Int32Value() const;
    // A literal's body as the text it stands for: each doubled Quote made one.
    static std::string Undoubled(const std::string& Text, char Quote);
};

} // namespace varenta

/*
 * Turns a filter text into a TExprNode tree in one pass. ExprReader scans tokens on demand with
 * next(), and a recursive-descent chain from parseOr down to parsePrimary builds the tree by
 * precedence: OR lowest, then AND, NOT, comparisons, sums, products and unary minus. Field names
 * are resolved against the dataset while parsing, string literals beside typed fields are
 * converted to that type, and the filter options are folded into comparison nodes. Nesting and
 * tree height are capped, and every error raises EDatabaseError carrying a 1-based position.
 * TExprParser keeps the root, and nodes are freed iteratively.
 */
#include "platform/db/expr_parser.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/convert.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/text.h"

namespace plat {

namespace {

// Bad marks a single byte that starts no token; the grammar reports it as unexpected when it
// reaches it.
enum class TokKind : std::uint8_t { End, Number, String, Name, Symbol, Keyword, Bad };
enum class Kw : std::uint8_t { None, And, Or, Not, Like, In, Is, Null, True, False, Mod };

struct Token {
    TokKind Kind = TokKind::End;
    Kw Word = Kw::None;
    Integer Pos = 0;      // 1-based
    std::string_view Raw; // the source bytes of the token
    std::string Text;     // string contents, name, symbol
};

// Every byte from 0x80 up counts as a name byte, so multibyte UTF-8 names are scanned whole.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    // Digits and "$" may continue a name but not start one.
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Matching ignores case, so "and", "And" and "AND" all give Kw::And; a field with such a name must
// be written quoted or bracketed.
Kw KeywordOf(std::string_view s) {
    static constexpr struct {
        const char* Text;
        Kw Word;
    } words[] = {{"AND", Kw::And}, {"OR", Kw::Or},     {"NOT", Kw::Not},   {"LIKE", Kw::Like},   {"IN", Kw::In},
                 {"IS", Kw::Is},   {"NULL", Kw::Null}, {"TRUE", Kw::True}, {"FALSE", Kw::False}, {"MOD", Kw::Mod}};
    for (const auto& w : words)
        if (SameText(s, w.Text)) return w.Word;
    return Kw::None;
}

// The field types that take the case and "*" prefix options in comparison().
bool IsStringType(TFieldType t) {
    return t == ftString || t == ftWideString || t == ftGuid || t == ftMemo;
}

// Non-printable bytes of a token are shown by code, so a message stays one readable line.
std::string Shown(std::string_view raw) {
    std::string s;
    for (char c : raw) {
        auto b = static_cast<unsigned char>(c);
        // For example, "a", a tab and "b" are shown as "a#9b".
        if (b < 32 || b == 127)
            s += "#" + std::to_string(b);
        else
            s += c;
    }
    return s;
}

class ExprReader {
public:
    // ds_ may be null, in which case every field reference fails as not found; text_ is a view, so
    // the text must outlive the reader.
    ExprReader(TDataSet* ds, std::string_view text, TFilterOptions options) : ds_(ds), text_(text), options_(options) {}

    // Primes the first token; a text of only blanks is rejected as empty, and anything left after
    // a full expression, such as the ")" in "A = 1)", is reported as unexpected.
    std::unique_ptr<TExprNode> Parse() {
        next();
        if (tok_.Kind == TokKind::End) DatabaseError(exprmsg::Empty);
        auto root = parseOr();
        if (tok_.Kind != TokKind::End) unexpected();
        return root;
    }

private:
    // ---- errors
    [[noreturn]] void fail(const char* fmt, Integer pos) { DatabaseError(Format(fmt, pos)); }
    // At the end of the text the message gives only the position; otherwise it quotes the token's
    // source bytes with control bytes shown by code.
    [[noreturn]] void unexpected() {
        if (tok_.Kind == TokKind::End) fail(exprmsg::UnexpectedEnd, tok_.Pos);
        DatabaseError(Format(exprmsg::Unexpected, Shown(tok_.Raw), tok_.Pos));
    }

    // ---- tokens
    void next() {
        // Skips blanks, then classifies by the first byte; pos_ always ends just past the token,
        // and Raw keeps its source bytes for messages and number conversion.
        const auto n = text_.size();
        while (pos_ < n && IsBlank(text_[pos_])) ++pos_;
        tok_ = Token{};
        tok_.Pos = static_cast<Integer>(pos_) + 1;
        if (pos_ >= n) {
            // At the end Raw is empty and Pos is one past the last byte, for example 6 for a
            // five-byte text.
            tok_.Raw = text_.substr(n);
            return;
        }
        const std::size_t start = pos_;
        const char c = text_[pos_];
        const auto uc = static_cast<unsigned char>(c);
        // A leading dot starts a number only before a digit, so ".5" is a number while a lone "."
        // becomes a Bad symbol.
        if (IsDigit(c) || (c == '.' && pos_ + 1 < n && IsDigit(text_[pos_ + 1]))) {
            while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
            if (pos_ < n && text_[pos_] == '.') {
                ++pos_;
                while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
            }
            // The exponent is taken only when a digit follows "e" and an optional sign; in "2e"
            // the number ends at "2" and "e" is scanned next as a name.
            if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
                std::size_t p = pos_ + 1;
                if (p < n && (text_[p] == '+' || text_[p] == '-')) ++p;
                if (p < n && IsDigit(text_[p])) {
                    while (p < n && IsDigit(text_[p])) ++p;
                    pos_ = p;
                }
            }
            tok_.Kind = TokKind::Number;
        } else if (c == '\'' || c == '"') {
            // A doubled quote stands for one; '...' is a literal, "..." a name.
            ++pos_;
            for (;;) {
                // Running out before the closing quote fails at the opening quote's position.
                if (pos_ >= n) fail(c == '\'' ? exprmsg::UnterminatedString : exprmsg::UnterminatedName, tok_.Pos);
                if (text_[pos_] == c) {
                    // For example 'it''s' yields the text it's.
                    if (pos_ + 1 < n && text_[pos_ + 1] == c) {
                        tok_.Text += c;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                tok_.Text += text_[pos_++];
            }
            tok_.Kind = c == '\'' ? TokKind::String : TokKind::Name;
        } else if (c == '[') {
            // Brackets take everything up to the first "]" verbatim, with no doubling rule, so a
            // bracketed name cannot contain "]".
            const auto close = text_.find(']', pos_ + 1);
            if (close == std::string_view::npos) fail(exprmsg::UnterminatedName, tok_.Pos);
            tok_.Text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
            tok_.Kind = TokKind::Name;
        } else if (IsNameStart(uc)) {
            while (pos_ < n && IsNameChar(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            tok_.Text = std::string(text_.substr(start, pos_ - start));
            // The whole scanned word is checked, so "ANDY" stays a name.
            tok_.Word = KeywordOf(tok_.Text);
            tok_.Kind = tok_.Word == Kw::None ? TokKind::Name : TokKind::Keyword;
        } else {
            ++pos_;
            tok_.Kind = TokKind::Symbol;
            switch (c) {
            case '<':
                // "<>" and "<=" are taken as one token; "=<" scans as "=" then "<".
                if (pos_ < n && (text_[pos_] == '>' || text_[pos_] == '=')) ++pos_;
                break;
            case '>':
                if (pos_ < n && text_[pos_] == '=') ++pos_;
                break;
            case '=':
            case '+':
            case '-':
            case '*':
            case '/':
            case '(':
            case ')':
            case ',':
                break;
            default:
                // Any other byte, such as "!" or ";", becomes a one-byte Bad token that still
                // carries its text.
                tok_.Kind = TokKind::Bad;
            }
            tok_.Text = std::string(text_.substr(start, pos_ - start));
        }
        tok_.Raw = text_.substr(start, pos_ - start);
    }
    bool isSymbol(std::string_view s) const { return tok_.Kind == TokKind::Symbol && tok_.Text == s; }
    bool isWord(Kw w) const { return tok_.Kind == TokKind::Keyword && tok_.Word == w; }
    // Consumes ")" or fails at the current token's position.
    void expectClose() {
        if (!isSymbol(")")) fail(exprmsg::MissingParen, tok_.Pos);
        next();
    }

    // ---- nesting guards
    struct Nest {
        // Counts recursion on the paths that do not build a node before descending (parentheses,
        // NOT, unary minus, calls), so deep input fails before the stack grows; the destructor
        // restores the count on return and on throw.
        explicit Nest(ExprReader& r, Integer pos) : r_(r) {
            if (++r_.nesting_ > MaxExprNesting) r_.fail(exprmsg::TooDeep, pos);
        }
        ~Nest() { --r_.nesting_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        ExprReader& r_;
    };

    // Depth is one more than the taller child: for "1+2" the constants have Depth 1 and the Add
    // node 2; this check also stops long loop-built chains such as "a+a+a+...", which Nest never
    // sees.
    std::unique_ptr<TExprNode> node(TExprClass c, TExprOp op, Integer pos, std::unique_ptr<TExprNode> left,
                                    std::unique_ptr<TExprNode> right = nullptr) {
        auto n = std::make_unique<TExprNode>(c, op, pos);
        Integer depth = 0;
        if (left) depth = left->Depth;
        if (right && right->Depth > depth) depth = right->Depth;
        n->Depth = depth + 1;
        if (n->Depth > MaxExprDepth) fail(exprmsg::TooDeep, pos);
        n->Left = std::move(left);
        n->Right = std::move(right);
        return n;
    }

    // A chain of ListElem nodes, built forwards with a tail pointer; its depth is that of its deepest element.
    struct Chain {
        std::unique_ptr<TExprNode> Head;
        TExprNode* Tail = nullptr;
        Integer Count = 0;
        // Each element gets its own link whose Depth is the element's plus one, and Head's Depth
        // is raised to the deepest link, so a chain of any length weighs one level over its
        // deepest element.
        void Add(std::unique_ptr<TExprNode> elem, Integer pos) {
            auto link = std::make_unique<TExprNode>(TExprClass::ListElem, TExprOp::None, pos);
            link->Depth = elem->Depth + 1;
            link->Left = std::move(elem);
            TExprNode* raw = link.get();
            if (Tail) {
                // Appending at Tail keeps source order without walking the chain.
                Tail->Right = std::move(link);
            } else {
                Head = std::move(link);
            }
            Tail = raw;
            if (Head->Depth < raw->Depth) Head->Depth = raw->Depth;
            ++Count;
        }
    };

    // ---- grammar
    std::unique_ptr<TExprNode> parseOr() {
        // Left-associative: "a OR b OR c" becomes Or(Or(a, b), c).
        auto left = parseAnd();
        while (isWord(Kw::Or)) {
            const Integer pos = tok_.Pos;
            next();
            left = node(TExprClass::Binary, TExprOp::Or, pos, std::move(left), parseAnd());
        }
        return left;
    }
    std::unique_ptr<TExprNode> parseAnd() {
        auto left = parseNot();
        while (isWord(Kw::And)) {
            const Integer pos = tok_.Pos;
            next();
            left = node(TExprClass::Binary, TExprOp::And, pos, std::move(left), parseNot());
        }
        return left;
    }
    std::unique_ptr<TExprNode> parseNot() {
        // NOT binds looser than comparisons, so "NOT a = 1" negates the whole comparison; repeated
        // NOTs recurse under the Nest guard.
        if (!isWord(Kw::Not)) return parseCompare();
        const Integer pos = tok_.Pos;
        Nest guard(*this, pos);
        next();
        return node(TExprClass::Unary, TExprOp::Not, pos, parseNot());
    }
    std::unique_ptr<TExprNode> parseCompare() {
        auto left = parseSum();
        // The operator token's position, given to the node built below.
        const Integer pos = tok_.Pos;
        if (tok_.Kind == TokKind::Symbol) {
            static constexpr struct {
                const char* Text;
                TExprOp Op;
            } ops[] = {{"=", TExprOp::EQ}, {"<>", TExprOp::NE}, {"<", TExprOp::LT},
                       {">", TExprOp::GT}, {"<=", TExprOp::LE}, {">=", TExprOp::GE}};
            for (const auto& o : ops) {
                if (tok_.Text != o.Text) continue;
                next();
                auto right = parseSum();
                // Returning at once makes comparisons non-chaining: in "a = b = c" the second "="
                // is left over and reported as unexpected.
                return comparison(o.Op, pos, std::move(left), std::move(right));
            }
            // Any other symbol, such as ")" or ",", is left for the caller.
            return left;
        }
        // NOT here only prefixes LIKE: "a NOT LIKE b" becomes Not(Like(a, b)), placed at the NOT's
        // position, while "a NOT b" fails at b.
        if (isWord(Kw::Not) || isWord(Kw::Like)) {
            const bool negate = isWord(Kw::Not);
            if (negate) {
                next();
                if (!isWord(Kw::Like)) unexpected();
            }
            const Integer likePos = tok_.Pos;
            next();
            auto like = comparison(TExprOp::Like, likePos, std::move(left), parseSum());
            return negate ? node(TExprClass::Unary, TExprOp::Not, pos, std::move(like)) : std::move(like);
        }
        // The list needs parentheses and at least one element; it is stored as a ListElem chain in
        // Right.
        if (isWord(Kw::In)) {
            next();
            if (!isSymbol("(")) unexpected();
            next();
            Chain list;
            for (;;) {
                const Integer elemPos = tok_.Pos;
                auto elem = parseSum();
                // A string literal element is converted to the left field's type as it is read;
                // beside a non-field it stays text.
                typeLiteral(left.get(), *elem);
                list.Add(std::move(elem), elemPos);
                if (!isSymbol(",")) break;
                next();
            }
            expectClose();
            return node(TExprClass::Binary, TExprOp::In, pos, std::move(left), std::move(list.Head));
        }
        // "IS NULL" gives IsBlank and "IS NOT NULL" gives NotBlank, both unary over the left
        // operand; IS followed by anything else fails.
        if (isWord(Kw::Is)) {
            next();
            TExprOp op = TExprOp::IsBlank;
            if (isWord(Kw::Not)) {
                op = TExprOp::NotBlank;
                next();
            }
            if (!isWord(Kw::Null)) unexpected();
            next();
            return node(TExprClass::Unary, op, pos, std::move(left));
        }
        return left;
    }
    std::unique_ptr<TExprNode> parseSum() {
        auto left = parseProduct();
        while (isSymbol("+") || isSymbol("-")) {
            const TExprOp op = tok_.Text == "+" ? TExprOp::Add : TExprOp::Sub;
            const Integer pos = tok_.Pos;
            next();
            left = node(TExprClass::Binary, op, pos, std::move(left), parseProduct());
        }
        return left;
    }
    // MOD shares precedence with * and /, so "a + b MOD c" groups as a + (b MOD c).
    std::unique_ptr<TExprNode> parseProduct() {
        auto left = parseUnary();
        for (;;) {
            TExprOp op;
            if (isSymbol("*"))
                op = TExprOp::Mul;
            else if (isSymbol("/"))
                op = TExprOp::Div;
            else if (isWord(Kw::Mod))
                op = TExprOp::Mod;
            else
                return left;
            const Integer pos = tok_.Pos;
            next();
            left = node(TExprClass::Binary, op, pos, std::move(left), parseUnary());
        }
    }
    std::unique_ptr<TExprNode> parseUnary() {
        // Unary minus binds tighter than *, so "-a * b" is Minus(a) times b, and "- -1" nests two
        // Minus nodes.
        if (!isSymbol("-")) return parsePrimary();
        const Integer pos = tok_.Pos;
        Nest guard(*this, pos);
        next();
        return node(TExprClass::Unary, TExprOp::Minus, pos, parseUnary());
    }
    std::unique_ptr<TExprNode> parsePrimary() {
        const Integer pos = tok_.Pos;
        switch (tok_.Kind) {
        case TokKind::Number: {
            auto n = std::make_unique<TExprNode>(TExprClass::Const, TExprOp::None, pos);
            number(*n);
            next();
            return n;
        }
        case TokKind::String: {
            auto n = std::make_unique<TExprNode>(TExprClass::Const, TExprOp::None, pos);
            n->Value = Variant(std::move(tok_.Text));
            n->DataType = ftString;
            next();
            return n;
        }
        // TRUE and FALSE are the only keywords that can start an operand; NULL alone, for example,
        // is unexpected.
        case TokKind::Keyword:
            if (tok_.Word == Kw::True || tok_.Word == Kw::False) {
                auto n = std::make_unique<TExprNode>(TExprClass::Const, TExprOp::None, pos);
                n->Value = Variant(tok_.Word == Kw::True);
                n->DataType = ftBoolean;
                next();
                return n;
            }
            // unexpected() does not return, so control never falls into the Name case.
            unexpected();
        case TokKind::Name: {
            std::string name = std::move(tok_.Text);
            next();
            // A name followed directly by "(" is a call and is not looked up as a field; the
            // function name is not checked here.
            if (isSymbol("(")) return call(std::move(name), pos);
            TField* field = ds_ ? ds_->FindField(name) : nullptr;
            // An unknown field fails while parsing, at the name's position.
            if (!field) DatabaseError(Format(exprmsg::FieldNotFound, name, pos));
            auto n = std::make_unique<TExprNode>(TExprClass::Field, TExprOp::None, pos);
            n->Name = std::move(name);
            n->Field = field;
            n->DataType = field->DataType();
            return n;
        }
        case TokKind::Symbol:
            if (tok_.Text == "(") {
                // The inner tree is returned with no node of its own, so "(a)" parses the same as
                // "a" and adds no Depth.
                Nest guard(*this, pos);
                next();
                auto inner = parseOr();
                expectClose();
                return inner;
            }
            unexpected();
        default:
            unexpected();
        }
    }
    // Arguments are full expressions separated by commas; "f()" gives a Func node with no Left.
    std::unique_ptr<TExprNode> call(std::string name, Integer pos) {
        Nest guard(*this, pos);
        next(); // the "("
        auto n = std::make_unique<TExprNode>(TExprClass::Func, TExprOp::None, pos);
        n->Name = std::move(name);
        if (isSymbol(")")) {
            next();
            return n;
        }
        Chain args;
        for (;;) {
            const Integer argPos = tok_.Pos;
            args.Add(parseOr(), argPos);
            if (!isSymbol(",")) break;
            next();
        }
        expectClose();
        // One argument sits directly in Left; two or more stay a chain, so "f(a, b)" has Left =
        // ListElem(a) whose Right is ListElem(b).
        if (args.Count == 1) {
            n->Depth = args.Head->Depth;
            n->Left = std::move(args.Head->Left);
        } else {
            n->Depth = args.Head->Depth + 1;
            n->Left = std::move(args.Head);
        }
        if (n->Depth > MaxExprDepth) fail(exprmsg::TooDeep, pos);
        return n;
    }

    // Tries a whole Integer first and falls back to double when the text has a dot or exponent or
    // overflows Integer: "42" gives Integer 42, "4.2e1" gives Float 42.
    void number(TExprNode& n) {
        const char* first = tok_.Raw.data();
        const char* last = first + tok_.Raw.size();
        Integer i = 0;
        const auto r = std::from_chars(first, last, i);
        if (r.ec == std::errc() && r.ptr == last) {
            n.Value = Variant(i);
            n.DataType = ftInteger;
            return;
        }
        double d = 0;
        const auto rd = std::from_chars(first, last, d);
        // A value beyond double's range is reported as a conversion error at the token's position.
        if (rd.ec != std::errc() || !std::isfinite(d))
            DatabaseError(Format(exprmsg::CannotConvert, std::string(tok_.Raw), "Float", tok_.Pos));
        n.Value = Variant(d);
        n.DataType = ftFloat;
    }

    // A comparison, with the literal typed by the field and the string options applied.
    std::unique_ptr<TExprNode> comparison(TExprOp op, Integer pos, std::unique_ptr<TExprNode> left,
                                          std::unique_ptr<TExprNode> right) {
        // LIKE keeps its pattern as text; other comparisons convert a string literal on either
        // side to the type of a field on the other side.
        if (op != TExprOp::Like) {
            typeLiteral(left.get(), *right);
            typeLiteral(right.get(), *left);
        }
        TExprNode* literal = nullptr;
        // Case and prefix options apply only when a string field faces a string literal.
        if (isStringField(*left) && isStringLiteral(*right))
            literal = right.get();
        else if (isStringField(*right) && isStringLiteral(*left))
            literal = left.get();
        bool caseInsensitive = false;
        Integer partial = 0;
        // Options affect only =, <> and LIKE; <, >, <= and >= always compare the whole text with
        // case.
        if (literal && (op == TExprOp::EQ || op == TExprOp::NE || op == TExprOp::Like)) {
            caseInsensitive = options_.Contains(foCaseInsensitive);
            if (op != TExprOp::Like && !options_.Contains(foNoPartialCompare)) {
                std::string text = literal->Value.AsString();
                // For example "Name = 'Sm*'" stores Value "Sm" with PartialLength 2; LIKE keeps
                // its "*" untouched.
                if (!text.empty() && text.back() == '*') {
                    text.pop_back();
                    partial = static_cast<Integer>(text.size());
                    literal->Value = Variant(std::move(text));
                    // "*" alone matches every value: a prefix of length 0 is kept apart from "no prefix".
                    if (partial == 0) partial = -1;
                }
            }
        }
        // Nodes that carry case or prefix settings become Compare and plain ones stay Binary, so
        // the two can be told apart by Class.
        const bool compare = caseInsensitive || partial != 0;
        auto n = node(compare ? TExprClass::Compare : TExprClass::Binary, op, pos, std::move(left), std::move(right));
        n->CaseInsensitive = caseInsensitive;
        n->PartialLength = partial;
        return n;
    }
    static bool isStringField(const TExprNode& n) { return n.Class == TExprClass::Field && IsStringType(n.DataType); }
    static bool isStringLiteral(const TExprNode& n) { return n.Class == TExprClass::Const && n.DataType == ftString; }

    // A string literal beside a field of a typed column becomes a constant of that type.
    void typeLiteral(const TExprNode* fieldSide, TExprNode& lit) {
        // Only a string literal beside a field node is converted; "'5' = '5'", or a literal beside
        // an expression, stays text.
        if (!fieldSide || fieldSide->Class != TExprClass::Field || !isStringLiteral(lit)) return;
        TFieldType type = fieldSide->DataType;
        switch (type) {
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftBoolean:
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            break;
        // A Largeint literal is converted as Float, and the node then carries ftFloat.
        case ftLargeint:
            type = ftFloat;
            break;
        // String, blob and other types keep the literal as text.
        default:
            return;
        }
        const std::string text = lit.Value.AsString();
        Variant v;
        if (!convert(text, type, v))
            DatabaseError(Format(exprmsg::CannotConvert, Shown(text), std::string(FieldTypeName(type)), lit.Position));
        lit.Value = std::move(v);
        lit.DataType = type;
    }
    static bool convert(const std::string& text, TFieldType type, Variant& v) {
        // Dates, times and decimals are read with the settings FormatSettings() returns, so the
        // same text may convert differently under other settings.
        const TFormatSettings& fs = FormatSettings();
        TDateTime dt = 0;
        Integer i = 0;
        double d = 0;
        switch (type) {
        case ftDate:
            if (!TryStrToDate(text, dt, fs)) return false;
            v = Variant::FromDate(dt);
            return true;
        case ftTime:
            if (!TryStrToTime(text, dt, fs)) return false;
            v = Variant::FromDate(dt);
            return true;
        case ftDateTime:
            if (!TryStrToDateTime(text, dt, fs)) return false;
            v = Variant::FromDate(dt);
            return true;
        case ftBoolean:
            // Only "True" or "False", in any case, are accepted; "1" or "yes" fail.
            if (SameText(text, "True"))
                v = Variant(true);
            else if (SameText(text, "False"))
                v = Variant(false);
            else
                return false;
            return true;
        case ftSmallint:
            // Values outside -32768..32767 fail, so "40000" cannot match a Smallint field.
            if (!TryStrToInt(text, i) || i < -32768 || i > 32767) return false;
            v = Variant(static_cast<SmallInt>(i));
            return true;
        case ftWord:
            if (!TryStrToInt(text, i) || i < 0 || i > 65535) return false;
            v = Variant(static_cast<Word>(i));
            return true;
        case ftInteger:
        case ftAutoInc:
            if (!TryStrToInt(text, i)) return false;
            v = Variant(i);
            return true;
        case ftCurrency:
        case ftBCD:
            // Any Exception from the conversion counts as a failed conversion.
            try {
                v = VarAsType(Variant(text), varCurrency, fs);
            } catch (const Exception&) {
                return false;
            }
            return true;
        // Reached only for ftFloat, since typeLiteral passes no other type; an infinite result
        // fails.
        default: // ftFloat
            if (!TryStrToFloat(text, d, fs) || !std::isfinite(d)) return false;
            v = Variant(d);
            return true;
        }
    }

    TDataSet* ds_;
    std::string_view text_;
    TFilterOptions options_;
    // 0-based index of the next unscanned byte; token positions are this plus one.
    std::size_t pos_ = 0;
    // The number of Nest guards currently open.
    Integer nesting_ = 0;
    // The lookahead token: each parse function starts on its first token and leaves it on the
    // first token it did not use.
    Token tok_;
};

} // namespace

// Indexed by the enumerator's value, so the table must stay in TExprClass order; values past the
// end give "".
std::string_view ExprClassName(TExprClass c) {
    static constexpr const char* names[] = {"UNARY", "BINARY", "COMPARE", "FIELD", "CONST", "FUNC", "LISTELEM"};
    const auto i = static_cast<std::size_t>(c);
    return i < std::size(names) ? names[i] : "";
}

// The 24 names follow TExprOp's order one for one.
std::string_view ExprOpName(TExprOp op) {
    static constexpr const char* names[] = {"NONE", "NOT", "MINUS", "ISBLANK", "NOTBLANK", "UPPER", "LOWER", "EQ",
                                            "NE",   "GT",  "LT",    "GE",      "LE",       "AND",   "OR",    "ADD",
                                            "SUB",  "MUL", "DIV",   "MOD",     "REM",      "LIKE",  "IN",    "ASSIGN"};
    const auto i = static_cast<std::size_t>(op);
    return i < std::size(names) ? names[i] : "";
}

// Children are moved into an explicit stack, and each popped node loses its children before it is
// destroyed at the end of the iteration, so destruction never recurses more than one level.
TExprNode::~TExprNode() {
    if (!Left && !Right) return;
    // Right first: in a list chain the element comes off at once and the stack stays short.
    std::vector<std::unique_ptr<TExprNode>> pending;
    if (Right) pending.push_back(std::move(Right));
    if (Left) pending.push_back(std::move(Left));
    while (!pending.empty()) {
        std::unique_ptr<TExprNode> n = std::move(pending.back());
        pending.pop_back();
        if (n->Right) pending.push_back(std::move(n->Right));
        if (n->Left) pending.push_back(std::move(n->Left));
    }
}

TExprParser::TExprParser(TDataSet* DataSet, std::string_view Text, TFilterOptions Options, TParserOptions,
                         std::string_view, const void*)
    : options_(Options) {
    // Parsing happens here; on error the exception leaves the constructor and no parser object
    // exists.
    root_ = ExprReader(DataSet, Text, Options).Parse();
}

TExprParser::~TExprParser() = default;

} // namespace plat

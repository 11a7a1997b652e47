// The filter-expression parser: TExprParser turns a filter text into a TExprNode tree; evaluators derive from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/db_types.h"
#include "platform/variant.h"

namespace plat {

class TDataSet;
class TField;

// No option changes the parse; callers that pass a set keep compiling.
enum class TParserOption : std::uint8_t {};
using TParserOptions = TSet<TParserOption, 8>;

enum class TExprClass : std::uint8_t { Unary, Binary, Compare, Field, Const, Func, ListElem };

enum class TExprOp : std::uint8_t {
    None,
    Not,
    Minus,
    IsBlank,
    NotBlank,
    Upper,
    Lower,
    EQ,
    NE,
    GT,
    LT,
    GE,
    LE,
    And,
    Or,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Rem,
    Like,
    In,
    Assign
};

// Upper-case names for messages ("COMPARE", "LIKE"); "" for a value outside the enumeration.
std::string_view ExprClassName(TExprClass c);
std::string_view ExprOpName(TExprOp op);

struct TExprNode {
    TExprNode() = default;
    TExprNode(TExprClass c, TExprOp op, Integer position) : Class(c), Op(op), Position(position) {}
    TExprNode(const TExprNode&) = delete;
    TExprNode& operator=(const TExprNode&) = delete;
    // Frees the subtree with a loop: a long list chain or a deep tree built by hand cannot exhaust the stack.
    ~TExprNode();

    TExprClass Class = TExprClass::Const;
    TExprOp Op = TExprOp::None;
    std::unique_ptr<TExprNode> Left;
    std::unique_ptr<TExprNode> Right; // of a ListElem: the next element
    std::string Name;                 // field or function name as written
    TField* Field = nullptr;
    Variant Value;
    TFieldType DataType = ftUnknown;
    bool CaseInsensitive = false;
    Integer PartialLength = 0; // 0: the whole text is compared; -1: an empty prefix ("*" alone)
    Integer Position = 0;      // 1-based byte of the token
    Integer Depth = 1;         // height of the subtree as parsed; a list chain counts as one level
};

// The texts evaluators raise with.
namespace exprmsg {
inline constexpr const char* Empty = "Filter expression is empty";
inline constexpr const char* UnexpectedEnd = "Unexpected end of filter expression (position %d)";
inline constexpr const char* Unexpected = "Unexpected '%s' (position %d)";
inline constexpr const char* MissingParen = "Missing ')' (position %d)";
inline constexpr const char* UnterminatedString = "Unterminated string (position %d)";
inline constexpr const char* UnterminatedName = "Unterminated field name (position %d)";
inline constexpr const char* FieldNotFound = "Field '%s' not found (position %d)";
inline constexpr const char* CannotConvert = "Cannot convert '%s' to %s (position %d)";
inline constexpr const char* TooDeep = "Filter expression nested too deeply (position %d)";
inline constexpr const char* Unsupported = "Unsupported operation in filter expression: %s";
inline constexpr const char* UnknownFunction = "Unknown function in filter expression: '%s'";
inline constexpr const char* DivisionByZero = "Division by zero in filter expression";
} // namespace exprmsg

// Parse limits: nesting of parentheses, NOT, unary minus and calls; height of the tree (list chains excluded).
inline constexpr Integer MaxExprNesting = 256;
inline constexpr Integer MaxExprDepth = 1000;

class TExprParser {
public:
    // Parses Text over the fields of DataSet; errors raise EDatabaseError with the texts above. FieldName and
    // FieldMap are accepted for callers that pass them and play no part.
    TExprParser(TDataSet* DataSet, std::string_view Text, TFilterOptions Options, TParserOptions ParserOptions = {},
                std::string_view FieldName = {}, const void* FieldMap = nullptr);
    virtual ~TExprParser();
    TExprParser(const TExprParser&) = delete;
    TExprParser& operator=(const TExprParser&) = delete;

    const TExprNode* Root() const { return root_.get(); }
    void SetRoot(std::unique_ptr<TExprNode> Root) { root_ = std::move(Root); }
    TFilterOptions FilterOptions() const { return options_; }

private:
    std::unique_ptr<TExprNode> root_;
    TFilterOptions options_;
};

} // namespace plat

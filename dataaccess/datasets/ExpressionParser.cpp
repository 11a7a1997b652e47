/*
 * Evaluates a parsed filter expression against the dataset's current record by walking the node
 * tree recursively, one handler per node class. Each call passes a depth one greater than its
 * parent's, so that trees built by hand are held to the same bound as parsed ones. Missing values
 * (null or empty) mostly make comparisons false and make arithmetic, string and date functions
 * give null. Field lookups go through a case-insensitive cache of field pointers, which lasts
 * until ResetFieldCache. Evaluate wraps the walk so that any failure other than a database error,
 * an abort or a failed allocation reaches the caller as a database error.
 */
#include "dataaccess/datasets/ExpressionParser.h"

#include <cmath>
#include <vector>

#include "platform/convert.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// Always raises through DatabaseError, so callers can treat it as the end of the path.
[[noreturn]] void Unsupported(std::string_view what) {
    DatabaseError(Format(exprmsg::Unsupported, std::string(what)));
}

// An operator with no name is reported by its number instead.
[[noreturn]] void UnsupportedOp(TExprOp op) {
    const auto name = ExprOpName(op);
    Unsupported(name.empty() ? Format("OPERATOR %d", static_cast<int>(op)) : std::string(name));
}

// Null and empty are treated alike throughout: both count as a missing value.
bool IsNullish(const Variant& v) {
    return v.IsNull() || v.IsEmpty();
}

// MOD, REM and DIV check their right side first: an integer remainder by zero would trap, and the platform's
// operators would fail unlike each other (an error for mod, an infinity for /). A remainder rounds its divisor to
// an integer, so 0.4 is a zero there.
void CheckDivisor(const Variant& v, bool remainder) {
    // An array divisor is not checked here and goes straight to the platform operators.
    if (v.IsArray()) return;
    // Plain division tests the value as a double, so a divisor of 0.4 passes for / but fails for
    // MOD and REM.
    if (remainder ? v.AsInt64() == 0 : v.AsDouble() == 0) DatabaseError(exprmsg::DivisionByZero);
}

// A date part of a value outside the calendar is a failed conversion, like any other argument that is no date,
// not an error of the date routines.
TDateTime DateArgument(const Variant& v) {
    const TDateTime dt = v.AsDateTime();
    static const TDateTime first = EncodeDate(1, 1, 1);
    // The end is exclusive and one day past 9999-12-31, so every time of day on that last date is
    // still accepted.
    static const TDateTime end = EncodeDate(9999, 12, 31) + 1;
    if (!(dt >= first && dt < end))
        throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeName(v.VarType()) +
                                    ") into type (Date)");
    return dt;
}

} // namespace

// In a constructor's function-try-block the handler cannot swallow the exception: once the message
// is prefixed, the exception is rethrown automatically.
TExpressionParser::TExpressionParser(TDataSet* DataSet, const std::string& Text, TFilterOptions Options,
                                     TParserOptions ParserOptions, const std::string& FieldName, const void* FieldMap,
                                     TDateConverter DateConverter, TLikeMatcher LikeMatcher) try
    : TExprParser(DataSet, Text, Options, ParserOptions, FieldName, FieldMap), text_(Text), dataSet_(DataSet),
      dateConverter_(std::move(DateConverter)), likeMatcher_(std::move(LikeMatcher)),
      fieldCache_(std::make_unique<TStringList>()) {
    // Because the list is sorted, Find can use a binary search; because it ignores case, names
    // that differ only in case share one entry.
    fieldCache_->SetCaseSensitive(false);
    fieldCache_->SetSorted(true);
} catch (Exception& e) {
    e.Message = "Can't parse Filter for: \r\n" + e.Message;
}

TExpressionParser::~TExpressionParser() = default;

TField* TExpressionParser::FieldByName(const std::string& Name) {
    Integer index = 0;
    // A hit returns the stored pointer without asking the dataset again; it stays cached until
    // ResetFieldCache clears the list.
    if (fieldCache_->Find(Name, index)) return static_cast<TField*>(fieldCache_->Objects(index));
    // With no dataset, any name that is not already cached fails as a field that was not found.
    if (!dataSet_) DatabaseError(Format(dbmsg::FieldNotFound, Name));
    TField* field = dataSet_->FieldByName(Name);
    fieldCache_->AddObject(Name, field);
    return field;
}

void TExpressionParser::ResetFieldCache() {
    fieldCache_->Clear();
}

bool TExpressionParser::Evaluate() {
    // An empty tree lets no record pass.
    if (!Root()) return false;
    try {
        // The walk starts at depth 1, and each child is evaluated at its parent's depth plus one.
        return isTrue(eval(Root(), 1));
    } catch (const EDatabaseError&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // A value that does not convert (a date beyond the calendar as text, a text that is no number), a number
        // out of range, a hook that fails: whatever the filter meets is the filter's error, never a crash of the
        // dataset's caller that only expects database errors.
        DatabaseError(ExceptionMessage(e));
    }
}

bool TExpressionParser::isTrue(const Variant& V) {
    // A null, empty or array value counts as false, and so does a value that fails to convert to a
    // boolean.
    if (IsNullish(V) || V.IsArray()) return false;
    try {
        return V.AsBoolean();
    } catch (const EVariantError&) {
        return false;
    }
}

Variant TExpressionParser::eval(const TExprNode* Node, Integer Depth) {
    if (!Node) Unsupported("EMPTY NODE");
    // Parsed trees are bounded already; trees built by hand get the same bound here.
    if (Depth > MaxExprDepth) DatabaseError(Format(exprmsg::TooDeep, Node->Position));
    switch (Node->Class) {
    case TExprClass::Unary:
        return evalUnary(*Node, Depth);
    case TExprClass::Binary:
        return evalBinary(*Node, Depth);
    case TExprClass::Compare:
        return evalCompare(*Node, Depth);
    case TExprClass::Field:
        // Reads the field's value from the current record, through the cached field pointer.
        return FieldByName(Node->Name)->Value();
    case TExprClass::Const:
        return evalConst(*Node);
    case TExprClass::Func:
        return evalFunc(*Node, Depth);
    case TExprClass::ListElem:
        return evalList(Node, Depth);
    }
    // Reached only for a class value that none of the cases covers.
    Unsupported(Format("NODE CLASS %d", static_cast<int>(Node->Class)));
}

Variant TExpressionParser::evalUnary(const TExprNode& Node, Integer Depth) {
    switch (Node.Op) {
    case TExprOp::Minus:
        return -eval(Node.Left.get(), Depth + 1);
    case TExprOp::IsBlank:
    case TExprOp::NotBlank: {
        const Variant v = eval(Node.Left.get(), Depth + 1);
        // Only null, empty or a zero-length string counts as blank: "" is blank, but " " is not,
        // because VarToStr keeps the space.
        const bool blank =
            IsNullish(v) || ((v.VarType() == varString || v.VarType() == varOleStr) && VarToStr(v).empty());
        return Variant(Node.Op == TExprOp::IsBlank ? blank : !blank);
    }
    case TExprOp::Not: {
        const Variant v = eval(Node.Left.get(), Depth + 1);
        // NOT of a missing value stays null, and isTrue then treats it as false, so the record
        // does not pass.
        if (IsNullish(v)) return Null();
        return Variant(!v.AsBoolean());
    }
    case TExprOp::Upper:
    case TExprOp::Lower: {
        const Variant v = eval(Node.Left.get(), Depth + 1);
        if (IsNullish(v)) return Null();
        return Variant(Node.Op == TExprOp::Upper ? UpperCase(VarToStr(v)) : LowerCase(VarToStr(v)));
    }
    default:
        UnsupportedOp(Node.Op);
    }
}

Variant TExpressionParser::evalBinary(const TExprNode& Node, Integer Depth) {
    switch (Node.Op) {
    case TExprOp::And:
        // The right side is read only when it can change the answer.
        if (!isTrue(eval(Node.Left.get(), Depth + 1))) return Variant(false);
        return Variant(isTrue(eval(Node.Right.get(), Depth + 1)));
    case TExprOp::Or:
        if (isTrue(eval(Node.Left.get(), Depth + 1))) return Variant(true);
        return Variant(isTrue(eval(Node.Right.get(), Depth + 1)));
    // An assignment evaluates to its right side; the left side is never evaluated.
    case TExprOp::Assign:
        return eval(Node.Right.get(), Depth + 1);
    case TExprOp::Like: {
        if (!likeMatcher_) Unsupported("LIKE");
        const Variant a = eval(Node.Left.get(), Depth + 1);
        const Variant b = eval(Node.Right.get(), Depth + 1);
        // A missing value on either side makes LIKE false rather than null.
        if (IsNullish(a) || IsNullish(b)) return Variant(false);
        return Variant(likeMatcher_(VarToStr(a), VarToStr(b)));
    }
    case TExprOp::In: {
        const Variant a = eval(Node.Left.get(), Depth + 1);
        const Variant b = eval(Node.Right.get(), Depth + 1);
        // A right side that is not a list is compared by plain equality.
        if (!b.IsArray()) return Variant(a == b);
        const Integer high = VarArrayHighBound(b, 1);
        for (Integer i = VarArrayLowBound(b, 1); i <= high; ++i) {
            const Variant e = b.GetElement({i});
            // A null element ends the search: the answer is unknown from there on.
            if (e.IsNull()) return Variant(false);
            if (a == e) return Variant(true);
        }
        return Variant(false);
    }
    default:
        break;
    }
    // The remaining operators evaluate both sides first, and the platform's Variant operators
    // decide the result.
    const Variant a = eval(Node.Left.get(), Depth + 1);
    const Variant b = eval(Node.Right.get(), Depth + 1);
    switch (Node.Op) {
    case TExprOp::EQ:
        return Variant(a == b);
    case TExprOp::NE:
        return Variant(a != b);
    case TExprOp::LT:
        return Variant(a < b);
    case TExprOp::GT:
        return Variant(a > b);
    case TExprOp::LE:
        return Variant(a <= b);
    case TExprOp::GE:
        return Variant(a >= b);
    case TExprOp::Add:
        return a + b;
    case TExprOp::Sub:
        return a - b;
    case TExprOp::Mul:
        return a * b;
    case TExprOp::Div:
    case TExprOp::Mod:
    case TExprOp::Rem:
        // Only the three division forms turn a missing operand into null; addition, subtraction
        // and multiplication leave that to the Variant operators.
        if (IsNullish(a) || IsNullish(b)) return Null();
        CheckDivisor(b, Node.Op != TExprOp::Div);
        // MOD and REM both use VarMod, so the two give the same result.
        return Node.Op == TExprOp::Div ? a / b : VarMod(a, b);
    default:
        UnsupportedOp(Node.Op);
    }
}

Variant TExpressionParser::evalCompare(const TExprNode& Node, Integer Depth) {
    // A compare node supports only equality, inequality and LIKE; any other operator is rejected
    // before either side is evaluated.
    if (Node.Op != TExprOp::EQ && Node.Op != TExprOp::NE && Node.Op != TExprOp::Like) UnsupportedOp(Node.Op);
    if (Node.Op == TExprOp::Like && !likeMatcher_) Unsupported("LIKE");
    const Variant a = eval(Node.Left.get(), Depth + 1);
    const Variant b = eval(Node.Right.get(), Depth + 1);
    if (IsNullish(a) || IsNullish(b)) return Variant(false);
    std::string left = VarToStr(a);
    std::string right = VarToStr(b);
    // Case-insensitive nodes upper-case both sides before any cutting or matching.
    if (Node.CaseInsensitive) {
        left = UpperCase(left);
        right = UpperCase(right);
    }
    // With a partial length of 3, "ABCD" and "ABX" are compared as "ABC" and "ABX", so equality
    // fails. A negative length cuts both sides to empty, and LIKE always sees the full strings.
    if (Node.PartialLength != 0 && Node.Op != TExprOp::Like) {
        const std::size_t n = Node.PartialLength < 0 ? 0 : static_cast<std::size_t>(Node.PartialLength);
        if (left.size() > n) left.resize(n);
        if (right.size() > n) right.resize(n);
    }
    switch (Node.Op) {
    case TExprOp::EQ:
        return Variant(left == right);
    case TExprOp::NE:
        return Variant(left != right);
    default:
        return Variant(likeMatcher_(left, right));
    }
}

Variant TExpressionParser::evalConst(const TExprNode& Node) {
    switch (Node.DataType) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftGuid:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
        // A constant of one of these types is returned exactly as the parser stored it.
        return Node.Value;
    default:
        Unsupported(UpperCase(FieldTypeName(Node.DataType)));
    }
}

Variant TExpressionParser::evalList(const TExprNode* Head, Integer Depth) {
    std::vector<Variant> values;
    // A list is a chain linked through Right, with each element's expression in Left: (1, 2, 3) is
    // three ListElem nodes.
    for (const TExprNode* e = Head; e; e = e->Right.get()) {
        if (e->Class != TExprClass::ListElem) Unsupported(ExprClassName(e->Class));
        values.push_back(eval(e->Left.get(), Depth + 1));
    }
    return VarArrayOf(values);
}

Variant TExpressionParser::evalFunc(const TExprNode& Node, Integer Depth) {
    const std::string name = UpperCase(Node.Name);
    // GETDATE is the one function that takes no argument, so it is answered before the name and
    // argument checks.
    if (name == "GETDATE") return VarFromDateTime(Now());
    static constexpr const char* known[] = {"DAY",   "DATE",  "HOUR",      "MINUTE", "SECOND",   "MONTH",    "YEAR",
                                            "UPPER", "LOWER", "SUBSTRING", "TRIM",   "TRIMLEFT", "TRIMRIGHT"};
    if (std::find(std::begin(known), std::end(known), name) == std::end(known))
        DatabaseError(Format(exprmsg::UnknownFunction, Node.Name));
    // Every other known function needs at least one argument.
    if (!Node.Left) Unsupported(name);

    std::vector<Variant> args;
    if (Node.Left->Class == TExprClass::ListElem) {
        for (const TExprNode* e = Node.Left.get(); e; e = e->Right.get())
            args.push_back(eval(e->Left.get(), Depth + 1));
    } else {
        args.push_back(eval(Node.Left.get(), Depth + 1));
    }
    // Any missing argument makes the whole call null, before its kind or count is checked.
    for (const Variant& a : args)
        if (IsNullish(a)) return Null();
    const Variant& x = args[0];

    if (name == "SUBSTRING") {
        if (args.size() < 2 || args.size() > 3) Unsupported(name);
        const std::string text = VarToStr(x);
        Integer start = 0;
        // A text start means the 1-based position where that text occurs in the value; text that
        // does not occur there is an error. A number below 1 is raised to 1.
        if (args[1].VarType() == varString || args[1].VarType() == varOleStr) {
            start = Pos(VarToStr(args[1]), text);
            if (start == 0) Unsupported(name);
        } else {
            start = std::max<Integer>(args[1].AsInteger(), 1);
        }
        // Without a length the copy runs to the end: "HELLO" from 2 gives length 5 - 2 + 1 = 4,
        // which is "ELLO".
        const Integer length = args.size() == 3 ? args[2].AsInteger() : static_cast<Integer>(text.size()) - start + 1;
        return Variant(Copy(text, start, length));
    }
    // DATE with two arguments passes the value and the second argument to the date converter, and
    // fails when no converter was given.
    if (name == "DATE" && args.size() == 2) {
        if (!dateConverter_) Unsupported(name);
        return VarFromDateTime(dateConverter_(VarToStr(x), VarToStr(args[1])));
    }
    if (args.size() != 1) Unsupported(name);

    if (name == "UPPER") return Variant(UpperCase(VarToStr(x)));
    if (name == "LOWER") return Variant(LowerCase(VarToStr(x)));
    if (name == "TRIM") return Variant(Trim(VarToStr(x)));
    if (name == "TRIMLEFT") return Variant(TrimLeft(VarToStr(x)));
    if (name == "TRIMRIGHT") return Variant(TrimRight(VarToStr(x)));

    // What remains are DATE with one argument and the date and time parts. A value outside the
    // calendar fails here as a conversion, and Evaluate reports that as a database error.
    const TDateTime dt = DateArgument(x);
    // Truncation keeps the whole-day part and drops the time of day.
    if (name == "DATE") return VarFromDateTime(std::trunc(dt));
    Word a = 0, b = 0, c = 0, d = 0;
    if (name == "DAY" || name == "MONTH" || name == "YEAR") {
        // DecodeDate fills year, month and day into a, b and c, in that order.
        DecodeDate(dt, a, b, c);
        return Variant(static_cast<Integer>(name == "YEAR" ? a : name == "MONTH" ? b : c));
    }
    // DecodeTime fills hour, minute, second and millisecond; the milliseconds in d are not used.
    DecodeTime(dt, a, b, c, d);
    return Variant(static_cast<Integer>(name == "HOUR" ? a : name == "MINUTE" ? b : c));
}

} // namespace varenta

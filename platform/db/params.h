// TParams and TParam, the parameters of a statement; EUpdateError, the error of an applied update.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/variant.h"

namespace plat {

class TParam {
public:
    std::string Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;
    Variant Value;

    // Counts an empty Variant as null as well as a null one, so callers need only one test.
    bool IsNull() const { return Value.IsNull() || Value.IsEmpty(); }
    void Clear() { Value = Variant::Null(); }
};

class TParams {
public:
    TParam& CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType);
    Integer Count() const { return static_cast<Integer>(items_.size()); }
    // Bounds-checked through at(): an index outside 0..Count()-1, including a negative one cast to
    // a huge size, throws std::out_of_range.
    TParam& Items(Integer Index) const { return *items_.at(static_cast<std::size_t>(Index)); }
    // By the case-insensitive collation; nullptr when absent.
    TParam* FindParam(std::string_view Name) const;
    // Like FindParam, but raises a database error naming the parameter when it is absent.
    TParam& ParamByName(std::string_view Name) const;
    void Clear() { items_.clear(); }
    void Assign(const TParams& Source);

private:
    // Each parameter lives in its own heap block, so references from CreateParam, Items and
    // FindParam stay valid while more parameters are added, until Clear or Assign.
    std::vector<std::unique_ptr<TParam>> items_;
};

class EUpdateError : public EDatabaseError {
public:
    EUpdateError(std::string Message, std::string Context, Integer ErrorCode, Integer PreviousError,
                 std::string OriginalMessage)
        : EDatabaseError(std::move(Message)), ErrorCode(ErrorCode), PreviousError(PreviousError),
          Context(std::move(Context)), OriginalMessage(std::move(OriginalMessage)) {}

    Integer ErrorCode = 0; // the server's SQL code
    Integer PreviousError = 0;
    std::string Context;
    std::string OriginalMessage;
};

} // namespace plat

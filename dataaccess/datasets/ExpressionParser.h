// TExpressionParser: a dataset's filter text, parsed once and evaluated against the current record.
#pragma once

#include <memory>
#include <string>

#include "platform/db/expr_parser.h"
#include "platform/stringlist.h"

namespace varenta {

using TDateConverter = plat::TMethod<plat::TDateTime(const std::string& text, const std::string& format)>;
using TLikeMatcher = plat::TMethod<bool(const std::string& value, const std::string& pattern)>;

// Values come from the dataset's fields in whatever state it is in (dsFilter while it filters). Evaluation raises
// EDatabaseError alone: unsupported operations, functions and constant types, and every failed conversion or
// hook, with the failure's own message (EAbort and out-of-memory pass as they are).
class TExpressionParser : public plat::TExprParser {
public:
    // A parse error raises with "Can't parse Filter for: \r\n" before the parser's text.
    TExpressionParser(plat::TDataSet* DataSet, const std::string& Text, plat::TFilterOptions Options,
                      plat::TParserOptions ParserOptions = {}, const std::string& FieldName = {},
                      const void* FieldMap = nullptr, TDateConverter DateConverter = {}, TLikeMatcher LikeMatcher = {});
    ~TExpressionParser() override;

    const std::string& Text() const { return text_; }
    plat::TDataSet* DataSet() const { return dataSet_; }
    const TDateConverter& DateConverter() const { return dateConverter_; }
    void SetDateConverter(TDateConverter Value) { dateConverter_ = std::move(Value); }
    const TLikeMatcher& LikeMatcher() const { return likeMatcher_; }
    void SetLikeMatcher(TLikeMatcher Value) { likeMatcher_ = std::move(Value); }
    const plat::TStringList& FieldCache() const { return *fieldCache_; }

    // The dataset's field of that name, looked up once and then kept; an unknown name raises and is not kept.
    plat::TField* FieldByName(const std::string& Name);
    // True only when the root's value converts to true; Null, unassigned and unconvertible values are false.
    // Raises EDatabaseError alone.
    bool Evaluate();
    // The dataset calls this when its fields change.
    void ResetFieldCache();

private:
    plat::Variant eval(const plat::TExprNode* Node, plat::Integer Depth);
    plat::Variant evalUnary(const plat::TExprNode& Node, plat::Integer Depth);
    plat::Variant evalBinary(const plat::TExprNode& Node, plat::Integer Depth);
    plat::Variant evalCompare(const plat::TExprNode& Node, plat::Integer Depth);
    plat::Variant evalConst(const plat::TExprNode& Node);
    plat::Variant evalFunc(const plat::TExprNode& Node, plat::Integer Depth);
    plat::Variant evalList(const plat::TExprNode* Head, plat::Integer Depth);
    bool isTrue(const plat::Variant& V);

    std::string text_;
    plat::TDataSet* dataSet_ = nullptr;
    TDateConverter dateConverter_;
    TLikeMatcher likeMatcher_;
    std::unique_ptr<plat::TStringList> fieldCache_;
};

} // namespace varenta

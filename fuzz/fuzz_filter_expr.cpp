// Fuzz target for filter expressions: any text is parsed over a fixed four-field dataset, and what parses is
// evaluated on its record with the LIKE matcher bound. The first byte picks the filter options. Parse and
// evaluation errors are EDatabaseError; anything else, a crash, a hang or a leak is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataaccess/core/util/Strings.h"
#include "dataaccess/datasets/ExpressionParser.h"
#include "platform/convert.h"
#include "tests/support/mem_dataset.h"

using namespace plat;

namespace {

vtest::TMemDataSet& DataSet() {
    static vtest::TMemDataSet* ds = [] {
        auto* d = new vtest::TMemDataSet;
        d->AddColumn("NAME", ftString, 20);
        d->AddColumn("AGE", ftInteger);
        d->AddColumn("D", ftDate);
        d->AddColumn("PRICE", ftBCD, 2);
        d->AppendRow({Variant("O'Brien"), Variant(42), VarFromDateTime(EncodeDate(2024, 3, 5)),
                      Variant(Currency::FromRaw(123400))});
        d->AppendRow({Null(), Null(), Null(), Null()});
        d->Open();
        return d;
    }();
    return *ds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    vtest::TMemDataSet& ds = DataSet();
    // What the dataset records of the last input goes: kept, it grows with every run of a long campaign.
    ds.ClearLog();
    TFilterOptions options = TFilterOptions::FromBits(data[0] & 3);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto like = varenta::TLikeMatcher::Function(
        [](const std::string& v, const std::string& p) { return varenta::LikeMatch(v, p); });
    try {
        varenta::TExpressionParser parser(&ds, text, options, {}, "", nullptr, {}, like);
        // Both records: one with values, one with nulls only.
        for (int row = 0; row < 2; ++row) {
            if (row == 0)
                ds.First();
            else
                ds.Last();
            try {
                parser.Evaluate();
            } catch (const EDatabaseError&) {
            }
        }
    } catch (const EDatabaseError&) {
    }
    return 0;
}

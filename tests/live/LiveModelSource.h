// A round-trip model read from a live database by the live reader, as varenta reads a db: source; and the
// dependency entries of a model listed per object, to hold one model's entries against another's.
#pragma once

#include <map>
#include <set>
#include <string>

#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {

class LiveModelSource : public ModelSource {
public:
    explicit LiveModelSource(std::string path) : path_(std::move(path)) {}

    // Connects as SYSDBA in UTF8 (the harness's models carry UTF-8 texts) and reads with the kinds of the tool
    // the structure is linked to. The reader's first error, empty when the read succeeded.
    std::string Read(varenta::TDBStructure& structure) const override;

private:
    std::string path_;
};

// Every dependency entry of a model, by the object that holds it ("Tbl CUSTOMER", "Tbl CUSTOMER.NAME", ...):
// "UseOf"/"UseIn", the entry's key, type, name and field, the object it stands for, its field table and owner,
// and its mark. Objects without entries are left out.
using DependencyEntryMap = std::map<std::string, std::set<std::string>>;
DependencyEntryMap ListDependencyEntries(const varenta::TObjs& model);
// The entries one map has and the other lacks, one line each ("+ " only in `actual`, "- " only in `expected`).
std::string DescribeEntryDifferences(const DependencyEntryMap& expected, const DependencyEntryMap& actual);

} // namespace vtest

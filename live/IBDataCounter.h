// TIBDataCounter: the rows and values a live target holds, counted before the update drops them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/compare/Varenta.h"

namespace varenta {

class TDACDatabase;
class TDACTransaction;
class TDACQuery;

// One query per table or column asked, through the target's own connection. The connection is opened at the first
// count and closed by Done (or the counter's end), but only when the counter opened it. A count that fails (a lost
// connection, a name dialect 1 cannot write) is no count: the drop is still shown.
class TIBDataCounter : public TDataCounter {
public:
    // Database is not owned and must outlive the counter.
    explicit TIBDataCounter(TDACDatabase* Database);
    ~TIBDataCounter() override;
    TIBDataCounter(const TIBDataCounter&) = delete;
    TIBDataCounter& operator=(const TIBDataCounter&) = delete;

    std::optional<plat::Int64> RowCount(const std::string& Table) override;
    std::optional<plat::Int64> ValueCount(const std::string& Table, const std::string& Field) override;
    void Done() override;

    // Name as a query of a database of this dialect names it; empty when the dialect cannot (no quoted names in
    // dialect 1, where a name in double quotes is a string).
    static std::string QueryName(const std::string& Name, plat::Integer Dialect);

private:
    std::optional<plat::Int64> Count(const std::string& What, const std::string& Table);

    TDACDatabase* FDatabase;
    std::unique_ptr<TDACTransaction> FTransaction;
    std::unique_ptr<TDACQuery> FQuery;
    bool FOpened = false; // the counter opened the connection
};

} // namespace varenta

// The thin wrappers the live reader reads through: database information, its transaction and its statement.
#pragma once

#include <string>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/component.h"

namespace varenta {

// Answers database-information questions from the held database at the moment of the call; the database is
// not owned.
class TCIBDatabase : public plat::TComponent {
public:
    explicit TCIBDatabase(plat::TComponent* AOwner) : plat::TComponent(AOwner) {}
    ~TCIBDatabase() override;

    TDACDatabase* Database() const { return FDatabase; }
    void SetDatabase(TDACDatabase* Value) { FDatabase = Value; }

    plat::Integer PageSize();
    // 1 when the server gives no answer.
    plat::SmallInt SQLDialect();
    plat::Integer ForcedWrites();
    plat::TStrings& DBParams();
    plat::Integer ODSMajorVersion();
    plat::Integer ODSMinorVersion();
    std::string Version();

private:
    TDACDatabase& Held();

    TDACDatabase* FDatabase = nullptr;
};

class TCIBTransaction : public TDACTransaction {
public:
    explicit TCIBTransaction(plat::TComponent* AOwner) : TDACTransaction(AOwner) {}
};

class TCIBQuery : public TDACQuery {
public:
    explicit TCIBQuery(plat::TComponent* AOwner) : TDACQuery(AOwner) {}
    void ExecQuery() override { TDACQuery::ExecQuery(); }
};

} // namespace varenta

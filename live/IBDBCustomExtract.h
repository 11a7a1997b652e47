// TIBDBCustomExtract: the base of the live reader, holding the one statement and transaction it reads through.
#pragma once

#include <string>

#include "engine/model/Extract.h"
#include "live/CIBDatabase.h"

namespace varenta {

class TIBDBCustomExtract : public TCustomExtract {
public:
    explicit TIBDBCustomExtract(plat::TComponent* AOwner);
    ~TIBDBCustomExtract() override;

    TDACDatabase* Database() const { return FDatabase; }
    // A different database rebuilds the statement and the transaction ("concurrency", "nowait"); nil frees both.
    void SetDatabase(TDACDatabase* Value);
    // The tool of the structure takes the reader's database type.
    void SetDBStructure(TCustomDBStructure* Value) override;

    TCIBQuery* Query() const { return FQuery; }
    TCIBTransaction* Transaction() const { return FTransaction; }
    TCIBDatabase* DBInfo() const { return FDBInfo; }

    static TDACXSQLVAR& ParamByName(TDACQuery& AQuery, const std::string& Name);
    static plat::TStrings& TRParams(TDACTransaction& ATransaction);

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;
    // Frees the statement and then the transaction.
    void FreeStatement();

    TCIBQuery* FQuery = nullptr;             // owned
    TCIBTransaction* FTransaction = nullptr; // owned
    TCIBDatabase* FDBInfo = nullptr;         // owned, made by the concrete reader

private:
    TDACDatabase* FDatabase = nullptr;
};

} // namespace varenta

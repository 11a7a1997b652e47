// The script runner.
#include "live/IBSQLExec.h"

#include "dataaccess/core/Database.h"
#include "dataaccess/core/Query.h"
#include "dataaccess/core/Transaction.h"

namespace varenta {

using namespace plat;

TIBSQLExec::TIBSQLExec(TComponent* AOwner) : TSQLExec(AOwner) {
    FDatabase = new TDACDatabase(this);
    FTransaction = new TDACTransaction(this);
    FTransaction->SetDefaultDatabase(FDatabase);
    FTransaction->TRParams().Clear();
    FTransaction->TRParams().Add("concurrency");
    FTransaction->TRParams().Add("nowait");
    FQuery = new TDACQuery(this);
    FQuery->SetDatabase(FDatabase);
    FQuery->SetTransaction(FTransaction);
}

TIBSQLExec::~TIBSQLExec() {
    Destroying();
    delete FQuery;
    delete FTransaction;
    delete FDatabase;
}

void TIBSQLExec::ConnectToDatabase() {}
void TIBSQLExec::DisconnectFromDatabase() {}
void TIBSQLExec::ExecuteIxStatement(Integer) {}
void TIBSQLExec::ExecuteStatement(TStatement*) {}

void TIBSQLExec::ParseConnect(const std::string&, std::string& Database, std::string& User, std::string& Password,
                              std::string& Role) {
    Database.clear();
    User.clear();
    Password.clear();
    Role.clear();
}

bool TIBSQLExec::ExecuteScript() {
    Errors = 0;
    return true;
}

bool TIBSQLExec::UpdateDescription(TStatement*) {
    return false;
}

std::vector<std::string> TIBSQLExec::ConnectParams(const std::string&, const std::string&, const std::string&,
                                                   const std::string&) {
    return {};
}

bool TIBSQLExec::UsesCommentOn(Integer, const std::string&) {
    return false;
}

TDescriptionUpdate TIBSQLExec::DescriptionUpdate(EDBObject) {
    return {};
}

void TIBSQLExec::Connect(const std::string&, const std::string&, const std::string&, const std::string&, Integer) {}
void TIBSQLExec::LogExec(const TStatement&) {}
void TIBSQLExec::EndTransaction(bool, TStatement*, bool&) {}
void TIBSQLExec::ReportFailure(TStatement*, const std::string&) {}
void TIBSQLExec::ResetQuery(bool) {}

} // namespace varenta

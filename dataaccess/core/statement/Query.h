// TDACQuery: one dynamic SQL statement with named parameters and macros, prepared, executed and read row by row.
#pragma once

#include <ibase.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/client/ClientLibrary.h"
#include "dataaccess/core/connection/Base.h"
#include "dataaccess/core/statement/Conditions.h"
#include "dataaccess/core/statement/SQLObject.h"
#include "dataaccess/core/statement/XSQLDA.h"
#include "platform/component.h"
#include "platform/db/db_types.h"
#include "platform/stringlist.h"

namespace varenta {

class TDACBlobStream;
class TDACDatabase;
class TDACTransaction;
class TSQLParser;

enum class TpDACQueryOption : std::uint8_t {
    qoStartTransaction,
    qoAutoCommit,
    qoTrimCharFields,
    qoNoForceIsNull,
    qoFreeHandleAfterExecute
};
using TpDACQueryOptions = plat::TSet<TpDACQueryOption, 5>;

// The server's statement types (isc_info_sql_stmt_*); 13 and 14 are Firebird's SET GENERATOR and SAVEPOINT.
enum : plat::Byte {
    SQLUnknown = 0,
    SQLSelect = 1,
    SQLInsert = 2,
    SQLUpdate = 3,
    SQLDelete = 4,
    SQLDDL = 5,
    SQLGetSegment = 6,
    SQLPutSegment = 7,
    SQLExecProcedure = 8,
    SQLStartTransaction = 9,
    SQLCommit = 10,
    SQLRollback = 11,
    SQLSelectForUpdate = 12,
    SQLSetGenerator = 13,
    SQLSavePoint = 14
};

class TDACQuery;
class EDACError;

// Next calls it before each fetch with the rows fetched so far; Stop set ends the fetch with the silent EAbort.
using TBeforeFetchHook = plat::TMethod<void(plat::Integer FetchedCount, bool& Stop)>;
using TBatchErrorEvent = plat::TMethod<void(TDACQuery* Query, const EDACError& E, plat::TDataAction& Action)>;

class TDACQuery : public plat::TComponent, public TDACXSQLDAOwner, public ISQLObject {
public:
    explicit TDACQuery(plat::TComponent* AOwner);
    ~TDACQuery() override;

    const plat::TPropList& PublishedProperties() const override;
    // The older Boolean form of four options: "qoAutoCommit", "qoStartTransaction", "qoTrimCharFields" and
    // "qoNoForceIsNull", each written when set.
    void DefineProperties(plat::TFiler& Filer) override;
    // Builds the parameters of a text read from a stream; a text the preprocessing refuses fails the read.
    void Loaded() override;

    TDACDatabase* Database() const { return FBase->Database(); }
    virtual void SetDatabase(TDACDatabase* Value);
    TDACTransaction* Transaction() const { return FBase->Transaction(); }
    void SetTransaction(TDACTransaction* Value);
    TDACBase& Base() { return *FBase; }

    plat::TStringList& SQL() { return *FSQL; }
    void SetSQLText(const std::string& Text) { FSQL->SetText(Text); }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    TpDACQueryOptions Options() const { return FOptions; }
    void SetOptions(TpDACQueryOptions Value) { FOptions = Value; }
    bool GoToFirstRecordOnExecute() const { return FGoToFirstRecordOnExecute; }
    void SetGoToFirstRecordOnExecute(bool Value) { FGoToFirstRecordOnExecute = Value; }
    char MacroChar() const { return FMacroChar; }
    void SetMacroChar(char Value) { FMacroChar = Value; }
    const std::string& ProcessedSQL() const { return FProcessedSQL; }
    const std::string& CursorName() const { return FCursorName; }

    void Prepare();
    virtual void ExecQuery();
    TDACXSQLDA* Next();
    void Close();
    void FreeHandle();

    bool Prepared() const { return FPrepared; }
    bool Open() const { return FOpen; }
    bool Bof() const { return FBOF; }
    bool Eof();
    plat::Byte SQLType() const { return FSQLType; }
    isc_stmt_handle& Handle() { return FHandle; }

    TDACXSQLDA& Current() { return *FCurrent; }
    plat::Integer FieldCount() const { return FCurrent ? FCurrent->Count() : 0; }
    TDACXSQLVAR& Fields(plat::Integer Index);
    TDACXSQLVAR& FieldByName(const std::string& Name);
    plat::Integer FieldIndex(const std::string& Name);
    TDACXSQLDA& Params();
    TDACXSQLDA& SQLParams() { return *FSQLParams; }
    TDACXSQLVAR* FindParam(const std::string& Name);
    TDACXSQLVAR& ParamByName(const std::string& Name);
    plat::Integer RecordCount() const { return FRecordsFetched; }
    plat::Integer RecordsInfo();
    std::string Plan();
    // The table an UPDATE, INSERT or DELETE changes, without alias or quotes; "" for any other statement. Found
    // once per SQL change.
    const std::string& ModifyTable();
    bool SameFieldNames(const std::string& A, const std::string& B) const;

    TConditions& Conditions() { return *FConditions; }
    // Clauses of the SQL text; the setters write the text back and keep applied conditions applied.
    std::string WhereClause(plat::Integer Index) const;
    std::string OrderByClause() const;
    void SetOrderByClause(const std::string& Value);
    void SetPlanClause(const std::string& Value);

    void BeginSQLChange() { ++FSQLChangeLock; }
    void EndSQLChange();
    std::string ExpandedSQLText();
    void RefreshExpandedSQL();
    void CheckOpen(const std::string& Operation);
    void CheckClosed(const std::string& Operation);
    plat::Cardinal LastExecutionTime() const { return FLastExecutionTime; }

    // The descriptor's view of this statement.
    TDACDatabase* OwnerDatabase() const override { return Database(); }
    bool TrimCharFields() const override { return FOptions.Contains(TpDACQueryOption::qoTrimCharFields); }
    bool RowAvailable() const override { return FRecordsFetched > 0 || FSingleRow; }
    TDACXSQLDA* OwnerParams() override { return FParams.get(); }
    TDACXSQLDA* OwnerSQLParams() override { return FSQLParams.get(); }
    bool ParamsChangedFlag() const override { return FParamsChanged; }
    void SetParamsChangedFlag() override { FParamsChanged = true; }
    void ExpandIfParamsChanged() override;
    std::string ReadBlobBody(const ISC_QUAD& Id, short SubType) override;
    ISC_QUAD WriteBlobBody(const std::string& Body, short SubType) override;
    std::string OwnerPath() const override;

    // The statement as a parameter and column source; missing names and indexes raise as ParamByName,
    // FieldByName, Fields and Params().Vars do.
    plat::Integer ParamCount() override { return Params().Count(); }
    std::string ParamName(plat::Integer Index) override { return Params().Vars(Index).Name(); }
    plat::Integer FieldsCount() override { return FieldCount(); }
    bool FieldExist(const std::string& Name, plat::Integer& Index) override;
    bool ParamExist(const std::string& Name, plat::Integer& Index) override;
    plat::Variant FieldValue(const std::string& Name, bool) override { return FieldByName(Name).AsVariant(); }
    plat::Variant FieldValueByIndex(plat::Integer Index, bool) override { return Fields(Index).AsVariant(); }
    plat::Variant ParamValue(const std::string& Name) override { return ParamByName(Name).AsVariant(); }
    plat::Variant ParamValueByIndex(plat::Integer Index) override { return Params().Vars(Index).AsVariant(); }
    void SetParamValue(plat::Integer Index, const plat::Variant& Value) override {
        Params().Vars(Index).SetAsVariant(Value);
    }

    plat::TNotifyEvent BeforeExecute;
    plat::TNotifyEvent AfterExecute;
    plat::TNotifyEvent OnSQLChanging;
    // Around the end of the statement's transaction, retaining or not: before the cursor is closed and after
    // the end.
    plat::TNotifyEvent TransactionEnding;
    plat::TNotifyEvent TransactionEnded;
    // For the layers above, which run batches of statements; the statement itself runs none and fires neither.
    plat::TNotifyEvent OnBatching;
    TBatchErrorEvent OnBatchError;
    // Set by the dataset that reads through this statement; a stop is ignored while the statement is being
    // read from a stream.
    TBeforeFetchHook BeforeFetch;
    // Set by the dataset that reads through this statement: runs when the transaction ends, before the cursor is
    // closed, so that the dataset can still fetch the rest. Not published: TransactionEnding stays the user's.
    plat::TNotifyEvent BeforeTransactionEndClose;

private:
    // The statement's database, transaction and the column's subtype, the transaction started if asked.
    void BindBlob(TDACBlobStream& Blob, short SubType);
    void SQLChanging(plat::TObject* Sender);
    void SQLChanged(plat::TObject* Sender);
    void ApplySQLChange();
    void PreprocessSQL(const std::string& Text, bool UserMode);
    void DescribeInput(bool Expanded);
    void DescribeOutput();
    void AdaptUserParams();
    void BeforeDisconnect(plat::TObject* Sender);
    void ConnectionLost(plat::TObject* Sender);
    void DoTransactionEnding(plat::TObject* Sender);
    void DoTransactionEnded(plat::TObject* Sender);
    void StartTransactionIfAsked();
    ISC_STATUS Call(ISC_STATUS Status, bool Raise = true);
    IIBClientLibrary& Library();
    plat::Integer Dialect() const;
    std::string SqlInfo(char Item, std::size_t Size);

    // Rewrites the SQL text through a parser over it, taking applied conditions out and back in around it.
    void RewriteSQL(const std::function<void(TSQLParser&)>& Edit);

    std::unique_ptr<TDACBase> FBase;
    std::unique_ptr<plat::TStringList> FSQL;
    std::unique_ptr<TSQLParser> FParser;
    std::unique_ptr<TDACXSQLDA> FSQLParams;
    std::unique_ptr<TDACXSQLDA> FCurrent;
    std::unique_ptr<TDACXSQLDA> FParams;
    std::unique_ptr<TConditions> FConditions;
    std::vector<std::string> FNameList;
    bool FParamCheckInEffect = true;
    bool FParamCheck = true;
    bool FBOF = false;
    bool FEOF = false;
    bool FGoToFirstRecordOnExecute = true;
    bool FOpen = false;
    bool FPrepared = false;
    bool FSingleRow = false;
    bool FParamsBuilt = false;
    bool FExpanded = false;
    bool FParamsChanged = false;
    bool FCloseOnTransactionEnd = true;
    plat::Integer FRecordsFetched = 0;
    isc_stmt_handle FHandle = 0;
    std::string FProcessedSQL;
    plat::Byte FSQLType = 0;
    char FMacroChar = '@';
    plat::Integer FSQLChangeLock = 0;
    plat::Integer FSQLChangeCount = 0;
    TpDACQueryOptions FOptions;
    plat::Cardinal FLastExecutionTime = 0;
    std::string FCursorName;
    std::string FModifyTable;
    bool FModifyTableKnown = false;
};

} // namespace varenta

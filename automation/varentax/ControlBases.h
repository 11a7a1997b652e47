// The control bases: the members of the tool interfaces, written once over the generated server base of each
// control's default interface (a base interface's members carry the same C++ names in every chain).
//   TCustomVarentaX      ICustomVarenta, IVarenta (the comparison control)
//   TCustomDBStructureX  ICustomDBStructure (the structure holder)
//   TCustomExtractX      ICustomExtract (the four readers)
//   TIBDBCustomExtractX  IIBDBCustomExtract (the live reader, with the database it connects)
//   TCustomSQLExecX      ICustomSQLExec, and TSQLExecX ISQLExec (the script runner)
// Links keep the interface the host gave (the getter hands back that very pointer) and pass the engine behind it
// to the engine's setter; a failure leaves both as they were.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "EngineControl.h"
#include "Options.h"
#include "Wrappers.h"
#include "dataaccess/core/connection/Database.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Extract.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "kt/OleError.h"
#include "live/IBDBExtract.h"
#include "live/IBDataCounter.h"
#include "live/IBSQLExec.h"
#include "live/ServerError.h"
#include "platform/base.h"
#include "platform/stringlist.h"
#include "varentax_server.h"

namespace vx {

// Fails with E_INVALIDARG naming Name unless Low <= Value <= High.
inline void CheckRange(std::int32_t Value, std::int32_t Low, std::int32_t High, const char* Name) {
    if (Value < Low || Value > High) throw kt::EOleError(E_INVALIDARG, std::string(Name) + " out of range");
}

// The engine behind a link or statement argument, null for null.
template <class T, class I> T* EngineOf(const kt::ComPtr<I>& Value) {
    return Value ? GetObjectInstanceAs<T>(Value.Get()) : nullptr;
}

// A collection wrapper as the tool interfaces hand it out.
inline kt::ComPtr<varentax::ICustomObjs> CustomObjs(varenta::TCustomObjs* Objs) {
    kt::ComPtr<varentax::IObjs> objs = WrapObjs(Objs);
    return kt::ComPtr<varentax::ICustomObjs>(objs.Get());
}

template <class Impl> class TCustomVarentaX : public TEngineControl<Impl, varenta::TVarenta> {
    using Base = TEngineControl<Impl, varenta::TVarenta>;

public:
    using Base::Base;

protected:
    bool GetShowFullLog() override { return E().ShowFullLog(); }
    // The engine's setter: both linked readers take it.
    void SetShowFullLog(bool Value) override { E().SetShowFullLog(Value); }
    kt::ComPtr<varentax::ICustomSQLExec> GetSQLExec() override { return sqlExec_; }
    void SetSQLExec(kt::ComPtr<varentax::ICustomSQLExec> Value) override {
        RefuseWhenBusy();
        varenta::TCustomSQLExec* list = EngineOf<varenta::TCustomSQLExec>(Value);
        E().SetSQLExec(list);
        sqlExec_ = std::move(Value);
    }
    kt::ComPtr<varentax::ICustomObjs> GetMObj() override { return CustomObjs(E().MObj()); }
    kt::ComPtr<varentax::ICustomObjs> GetTObj() override { return CustomObjs(E().TObj()); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetWrnScript() override { return MakeReadonlyStrings(E().WrnScript()); }
    varentax::EDatabaseType GetDatabaseType() override {
        return static_cast<varentax::EDatabaseType>(E().DatabaseType);
    }
    void SetDatabaseType(varentax::EDatabaseType Value) override {
        CheckRange(Value, varentax::dbAbstract, varentax::dbMSSQL, "DatabaseType");
        E().DatabaseType = static_cast<varenta::TDatabaseType>(Value);
    }
    varentax::ECmpObjSetType GetCompareObjects() override {
        return static_cast<varentax::ECmpObjSetType>(CmpObjSetToInt(E().CompareObjects));
    }
    void SetCompareObjects(varentax::ECmpObjSetType Value) override {
        E().CompareObjects = IntToCmpObjSet(static_cast<std::int32_t>(Value));
    }
    kt::ComPtr<varentax::ICustomDBStructure> GetDBStructureMaster() override { return master_; }
    void SetDBStructureMaster(kt::ComPtr<varentax::ICustomDBStructure> Value) override {
        RefuseWhenBusy();
        varenta::TCustomDBStructure* structure = EngineOf<varenta::TCustomDBStructure>(Value);
        E().SetDBStructureMaster(structure);
        master_ = std::move(Value);
    }
    kt::ComPtr<varentax::ICustomDBStructure> GetDBStructureTarget() override { return target_; }
    void SetDBStructureTarget(kt::ComPtr<varentax::ICustomDBStructure> Value) override {
        RefuseWhenBusy();
        varenta::TCustomDBStructure* structure = EngineOf<varenta::TCustomDBStructure>(Value);
        E().SetDBStructureTarget(structure);
        target_ = std::move(Value);
    }
    bool GetKeepLines() override { return E().KeepLines; }
    void SetKeepLines(bool Value) override { E().KeepLines = Value; }
    bool GetGenerateCOMMIT() override { return E().GenerateCOMMIT; }
    void SetGenerateCOMMIT(bool Value) override { E().GenerateCOMMIT = Value; }
    kt::ComPtr<varentax::IIBServerOptions> GetIBServerOptions() override { return WrapOptions(&E().IBServerOptions()); }
    // A target read from a database that is still connected counts what its dropped tables and columns hold,
    // through that connection; the counter is the tool's for this call only.
    void DoCompareDatabases() override {
        RefuseWhenBusy();
        const TBusy busy;
        std::unique_ptr<varenta::TIBDataCounter> counter = LiveTargetCounter();
        struct TCounterReset {
            varenta::TVarenta& Tool;
            ~TCounterReset() { Tool.DataCounter = nullptr; }
        } reset{E()};
        E().DataCounter = counter.get();
        E().CompareDatabases();
    }

private:
    varenta::TVarenta& E() { return *this->Engine(); }
    void Bridge() override { this->BridgeCommon(E(), 1, 2, 3, this->EventSink() != nullptr); }

    // Null unless the target structure's reader is a live one whose database is connected.
    std::unique_ptr<varenta::TIBDataCounter> LiveTargetCounter() {
        varenta::TCustomDBStructure* target = E().DBStructureTarget();
        auto* live = target ? dynamic_cast<varenta::TIBDBCustomExtract*>(target->Extract()) : nullptr;
        if (!live || !live->Database() || !live->Database()->Connected()) return nullptr;
        return std::make_unique<varenta::TIBDataCounter>(live->Database());
    }

    kt::ComPtr<varentax::ICustomSQLExec> sqlExec_;
    kt::ComPtr<varentax::ICustomDBStructure> master_;
    kt::ComPtr<varentax::ICustomDBStructure> target_;
};

template <class Impl, class TEngine> class TCustomDBStructureX : public TEngineControl<Impl, TEngine> {
    using Base = TEngineControl<Impl, TEngine>;

public:
    using Base::Base;

protected:
    kt::ComPtr<varentax::ICustomObjs> GetObj() override { return CustomObjs(this->Engine()->Obj()); }
    void DoClear() override {
        RefuseWhenBusy();
        this->Engine()->Clear();
    }
};

template <class Impl, class TEngine> class TCustomExtractX : public TEngineControl<Impl, TEngine> {
    using Base = TEngineControl<Impl, TEngine>;

public:
    using Base::Base;

protected:
    std::string GetScriptFileName() override { return E().ScriptFileName; }
    void SetScriptFileName(std::string Value) override { E().ScriptFileName = std::move(Value); }
    varentax::EDatabaseType GetDatabaseType() override {
        return static_cast<varentax::EDatabaseType>(E().DatabaseType);
    }
    bool GetShowFullLog() override { return E().ShowFullLog; }
    void SetShowFullLog(bool Value) override { E().ShowFullLog = Value; }
    kt::ComPtr<varentax::ICustomDBStructure> GetDBStructure() override { return structure_; }
    void SetDBStructure(kt::ComPtr<varentax::ICustomDBStructure> Value) override {
        RefuseWhenBusy();
        varenta::TCustomDBStructure* structure = EngineOf<varenta::TCustomDBStructure>(Value);
        E().SetDBStructure(structure);
        structure_ = std::move(Value);
    }
    // The linked tool's kinds; none without one.
    varentax::ECmpObjSetType GetCompareObjects() override {
        return static_cast<varentax::ECmpObjSetType>(CmpObjSetToInt(E().CompareObjects()));
    }
    // Succeeds whatever the engine answers: a failure reaches the host as an error event, also one the engine
    // raised instead of reporting.
    void DoExtractDatabase() override {
        RefuseWhenBusy();
        if (!E().DBStructure()) return;
        const TBusy busy;
        bool read = false;
        try {
            read = E().ExtractDatabase();
        } catch (const std::exception& e) {
            E().ErrorMessage(plat::ExceptionMessage(e));
        }
        if (read) AfterRead();
    }
    // What a control adds to a successful read.
    virtual void AfterRead() {}

    TEngine& E() { return *this->Engine(); }

private:
    void Bridge() override { this->BridgeCommon(E(), 1, 2, 3, this->EventSink() != nullptr); }

    kt::ComPtr<varentax::ICustomDBStructure> structure_;
};

// A script reader: the process-wide default dialect (VxSetDefaultScriptDialect) for a script that set none.
template <class Impl, class TEngine> class TScriptExtractX : public TCustomExtractX<Impl, TEngine> {
    using Base = TCustomExtractX<Impl, TEngine>;

public:
    using Base::Base;

protected:
    void AfterRead() override {
        varenta::TCustomObjs* objs = this->E().DBStructure() ? this->E().DBStructure()->Obj() : nullptr;
        const int dialect = DefaultScriptDialect();
        if (objs && objs->SqlDialect == 0 && dialect != 0) objs->SqlDialect = dialect;
    }
};

template <class Impl> class TIBDBCustomExtractX : public TCustomExtractX<Impl, varenta::TIBDBExtract> {
    using Base = TCustomExtractX<Impl, varenta::TIBDBExtract>;

public:
    using Base::Base;
    ~TIBDBCustomExtractX() override {
        // The engine first: it may still point at the database.
        this->FreeEngine();
        delete connectDatabase_;
    }

    // The database ConnectToDatabase hands the reader; made in Initialize, with no owner.
    varenta::TDACDatabase* ConnectDatabase() const { return connectDatabase_; }

protected:
    void Initialize() override {
        Base::Initialize();
        connectDatabase_ = new varenta::TDACDatabase(nullptr);
    }

    // Connects the control's own database, without a login prompt; a failure is the call's, with the
    // data-access text, and no event. An open connection stays as it is ("DB is currently open").
    void DoConnectToDatabase(std::string DatabaseName, std::string User, std::string Password, std::string Role,
                             std::string CharSet) override {
        RefuseWhenBusy();
        const TBusy busy;
        varenta::TDACDatabase& db = *connectDatabase_;
        db.CheckInactive();
        if (this->E().Database() != &db) this->E().SetDatabase(&db);
        db.SetDBName(DatabaseName);
        db.DBParams().Clear();
        for (const std::string& line : varenta::TIBSQLExec::ConnectParams(User, Password, Role, CharSet))
            db.DBParams().Add(line);
        db.SetUseLoginPrompt(false);
        db.SetSQLDialect(3);
        try {
            db.Open();
        } catch (const std::exception& e) {
            // As a read shows a server's error: its status lines as isql-fb shows them, a held file named.
            throw plat::Exception(varenta::ServerErrorText(e, DatabaseName));
        }
    }
    void DoDisconnectFromDatabase() override {
        RefuseWhenBusy();
        const TBusy busy;
        connectDatabase_->SetConnected(false);
    }

private:
    varenta::TDACDatabase* connectDatabase_ = nullptr;
};

template <class Impl, class TEngine> class TCustomSQLExecX : public TEngineControl<Impl, TEngine> {
    using Base = TEngineControl<Impl, TEngine>;

public:
    using Base::Base;

protected:
    void DoConnectToDatabase() override {
        Run([this] { E().ConnectToDatabase(); });
    }
    void DoDisconnectFromDatabase() override {
        Run([this] { E().DisconnectFromDatabase(); });
    }
    // An index outside the list is the engine's error event, as in a run.
    void DoExecuteIxStatement(std::int32_t Index) override {
        Run([this, Index] { E().ExecuteIxStatement(Index); });
    }
    // A null statement is none: nothing runs.
    void DoExecuteStatement(kt::ComPtr<varentax::IStatement> st) override {
        RefuseWhenBusy();
        varenta::TStatement* statement = EngineOf<varenta::TStatement>(st);
        if (!statement) return;
        Run([this, statement] { E().ExecuteStatement(statement); });
    }
    std::int32_t DoIndexOf(kt::ComPtr<varentax::IStatement> st) override {
        varenta::TStatement* statement = EngineOf<varenta::TStatement>(st);
        return statement ? E().IndexOf(statement) : -1;
    }
    void DoSelectAll(bool aSelect) override { E().SelectAll(aSelect); }
    bool GetBreakOnError() override { return E().BreakOnError; }
    void SetBreakOnError(bool Value) override { E().BreakOnError = Value; }
    bool GetShowFullLog() override { return E().ShowFullLog(); }
    bool GetIsUpdateScript() override { return E().IsUpdateScript; }
    std::string GetDbCharSet() override { return E().DbCharSet; }
    void SetDbCharSet(std::string Value) override { E().DbCharSet = std::move(Value); }
    kt::ComPtr<varentax::IStatement> DoStatements(std::int32_t ix) override {
        CheckIndex(ix);
        return WrapStatement(E().Statements(ix));
    }
    std::int32_t GetStatementsCount() override { return E().StatementsCount(); }
    bool GetAutoDDL() override { return E().AutoDDL; }
    void SetAutoDDL(bool Value) override { E().AutoDDL = Value; }
    std::int32_t GetErrors() override { return E().Errors; }
    void SetErrors(std::int32_t Value) override { E().Errors = Value; }
    // Allowed while the library is busy (a sink may add); the statement the sink refuses gives null.
    kt::ComPtr<varentax::IStatement> DoAdd(std::string aText, varentax::EStatType aTyp, std::string aObjName,
                                           varentax::EDBObject aObjType, varentax::EDbOperation aOperation,
                                           std::string aTblName, std::string aTerm) override {
        CheckRange(aTyp, varentax::stConnect, varentax::stDescription, "Typ");
        CheckRange(aObjType, varentax::dboUnknown, varentax::dboGrant, "ObjType");
        CheckRange(aOperation, varentax::odbUnknown, varentax::odbDescription, "Operation");
        const TBusy busy;
        return WrapStatement(E().Add(aText, static_cast<varenta::EStatType>(aTyp), aObjName,
                                     static_cast<varenta::EDBObject>(aObjType),
                                     static_cast<varenta::EDbOperation>(aOperation), aTblName, aTerm));
    }
    kt::ComPtr<varentax::IStatement> DoAddComment(std::string Comment) override {
        const TBusy busy;
        return WrapStatement(E().AddComment(Comment));
    }
    void DoAddConnect(std::string ConnectStr) override {
        const TBusy busy;
        E().AddConnect(ConnectStr);
    }
    void DoParseConnect(std::string Str, std::string& DatabaseName, std::string& User, std::string& Password,
                        std::string& Role) override {
        E().ParseConnect(Str, DatabaseName, User, Password, Role);
    }
    void DoClear() override {
        RefuseWhenBusy();
        E().Clear();
    }
    void DoDelete(std::int32_t Index) override {
        RefuseWhenBusy();
        CheckIndex(Index);
        E().Delete(Index);
    }
    void DoAdd_Commit() override {
        const TBusy busy;
        E().Add_Commit();
    }
    void DoAddDescription(std::string aDescription, varentax::EDBObject aObj, std::string ObjName,
                          std::string FldName) override {
        CheckRange(aObj, varentax::dboUnknown, varentax::dboGrant, "ObjType");
        const TBusy busy;
        E().AddDescription(aDescription, static_cast<varenta::EDBObject>(aObj), ObjName, FldName);
    }
    kt::ComPtr<varentax::IktReadonlyStrings> DoGetScript(bool LineReNumber) override {
        plat::TStringList lines;
        {
            const TBusy busy;
            E().GetScript(lines, LineReNumber);
        }
        return MakeReadonlyStrings(lines);
    }
    bool DoExecuteScript() override {
        bool ok = false;
        Run([this, &ok] { ok = E().ExecuteScript(); });
        return ok;
    }

    TEngine& E() { return *this->Engine(); }

private:
    template <class F> void Run(F&& Body) {
        RefuseWhenBusy();
        const TBusy busy;
        Body();
    }
    void CheckIndex(std::int32_t Index) {
        if (Index < 0 || Index >= E().StatementsCount())
            throw kt::EOleError(E_INVALIDARG, "List index out of bounds (" + std::to_string(Index) + ")");
    }
    void Bridge() override {
        const bool sink = this->EventSink() != nullptr;
        this->BridgeCommon(E(), 3, 5, 4, sink);
        if (!E().OnBeforeStatementExecute)
            E().OnBeforeStatementExecute = varenta::TStatementExecuteEvent::Function(
                [this](plat::TObject*, plat::Integer Index) { this->Fire(2, static_cast<std::int32_t>(Index)); });
        if (!E().OnAfterStatementExecute)
            E().OnAfterStatementExecute = varenta::TStatementExecuteEvent::Function(
                [this](plat::TObject*, plat::Integer Index) { this->Fire(1, static_cast<std::int32_t>(Index)); });
        // Only with a sink: without one every statement is accepted and no wrapper is made.
        if (sink == static_cast<bool>(E().OnStatementAdd)) return;
        if (sink)
            E().OnStatementAdd = varenta::TStatementAddEvent::Function([this](varenta::TStatement* St, bool& Accept) {
                kt::ComPtr<varentax::IStatement> statement = WrapStatement(St);
                this->Fire(7, static_cast<IUnknown*>(statement.Get()), &Accept);
            });
        else
            E().OnStatementAdd = {};
    }
};

template <class Impl, class TEngine> class TSQLExecX : public TCustomSQLExecX<Impl, TEngine> {
    using Base = TCustomSQLExecX<Impl, TEngine>;

public:
    using Base::Base;

protected:
    // A null statement has none: "".
    std::string DoDescriptionSQL(kt::ComPtr<varentax::IStatement> st) override {
        varenta::TStatement* statement = EngineOf<varenta::TStatement>(st);
        return statement ? this->E().DescriptionSQL(statement) : std::string();
    }
};

} // namespace vx

// The live reader's run and its steps 0-9: character set, external functions, domains, tables, views,
// generators, procedures, triggers, indices and exceptions.
#include "live/IBDBExtract.h"

#include "dataaccess/core/DACStrings.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "platform/text.h"

namespace varenta {

using plat::Integer;

TIBDBExtract::TIBDBExtract(plat::TComponent* AOwner) : TIBDBCustomExtract(AOwner) {
    ProgressMax = StepCount;
    ProgressPos = 0;
    DatabaseType = dbInterBase;
    FDBInfo = new TCIBDatabase(this);
}

TIBDBExtract::~TIBDBExtract() {
    Destroying();
}

TCmpObjSetType TIBDBExtract::CompareObjects() const {
    return TCustomExtract::CompareObjects();
}

TObjs& TIBDBExtract::Objs() const {
    return *static_cast<TObjs*>(DBStructure()->Obj());
}

Integer TIBDBExtract::ODSMajor() const {
    return Objs().ODSMajorVersion;
}

bool TIBDBExtract::Stopped() const {
    return StopProcessing.load();
}

void TIBDBExtract::LogLine(const std::string& Text) {
    LogNextLine(Text);
}

bool TIBDBExtract::ExtractDatabase() {
    ProgressMax = StepCount;
    ProgressPos = 0;
    ProgressUpdate(0, StepCount);
    TDACDatabase* db = Database();
    if (!db || !DBStructure() || !DBStructure()->Obj()) return false;
    FWasConnected = db->Connected();
    FStopped = false;
    try {
        ProcessAppMessages();
        if (!db->Connected()) db->Open();
        ReadDatabaseInfo();
        ProcessAppMessages();
        Transaction()->StartTransaction();
        ExtractObjects();
        Transaction()->Commit();
        ProgressPos = StepCount;
        ProgressUpdate(StepCount, StepCount);
    } catch (const std::exception& e) {
        const std::string message = plat::ExceptionMessage(e);
        // A later run must find no transaction left active, and a connection it did not find stays closed.
        plat::CallHandled([this] {
            if (Query()) {
                Query()->Close();
                Query()->SQL().Clear();
            }
        });
        plat::CallHandled([this] {
            if (Transaction() && Transaction()->Active()) Transaction()->Rollback();
        });
        plat::CallHandled([this] {
            if (!FWasConnected && Database() && Database()->Connected()) Database()->Close();
        });
        ErrorMessage(message);
        return false;
    }
    if (!FWasConnected && db->Connected()) db->Close();
    // A partial structure must not pass for a whole one: a comparison would drop what was not read.
    return !FStopped;
}

void TIBDBExtract::ReadDatabaseInfo() {
    TObjs& objs = Objs();
    TDACDatabase& db = *Database();
    TCIBDatabase& info = *DBInfo();
    objs.DatabaseName = db.DBName();
    const plat::TStrings& params = info.DBParams();
    auto value = [&params](const std::string& Name) {
        for (Integer i = 0; i < params.Count(); ++i) {
            const std::string& line = params[i];
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos && plat::SameText(plat::Trim(line.substr(0, eq)), Name))
                return line.substr(eq + 1);
        }
        return std::string();
    };
    objs.UserName = value("USER_NAME");
    objs.Password = value("PASSWORD");
    objs.RoleName = value("SQL_ROLE_NAME");
    objs.PageSize = info.PageSize();
    objs.ODSMajorVersion = info.ODSMajorVersion();
    objs.ODSMinorVersion = info.ODSMinorVersion();
    objs.ServerVersion = info.Version();
    objs.SqlDialect = info.SQLDialect();
    objs.ForcedWrites = info.ForcedWrites();
    // The tool may be gone while the collection keeps its role.
    if (objs.CompareRole == crTargetRole)
        if (TCustomVarenta* tool = objs.Varenta())
            tool->IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(objs.SqlDialect & 0xFF);
}

void TIBDBExtract::ExtractObjects() {
    ExtractCharSet();
    ProcessAppMessages();
    const TCmpObjSetType kinds = CompareObjects();
    struct Step {
        void (TIBDBExtract::*Run)();
        bool Runs;
    };
    const Step steps[StepCount] = {
        {&TIBDBExtract::ExtractFunctions, true},
        {&TIBDBExtract::ExtractDomains, true},
        {&TIBDBExtract::ExtractTables, true},
        {&TIBDBExtract::ExtractViews, true},
        {&TIBDBExtract::ExtractGenerators, true},
        {&TIBDBExtract::ExtractProcedures, true},
        {&TIBDBExtract::ExtractTriggers, true},
        {&TIBDBExtract::ExtractIndices, kinds.Contains(coIndex)},
        {&TIBDBExtract::ExtractExceptions, true},
        {&TIBDBExtract::ExtractUniques, kinds.Contains(coUnique)},
        {&TIBDBExtract::ExtractPrimaryKeys, kinds.Contains(coPrimaryKey)},
        {&TIBDBExtract::ExtractForeignKeys, kinds.Contains(coForeignKey)},
        {&TIBDBExtract::ExtractChecks, kinds.Contains(coCheck)},
        {&TIBDBExtract::ExtractRoles, kinds.Contains(coRole)},
        {&TIBDBExtract::ExtractGrants, kinds.Contains(coGrant)},
        {&TIBDBExtract::ExtractDependencies, true},
    };
    for (const Step& step : steps) {
        if (Stopped()) {
            FStopped = true;
            LogLine("Extraction stopped");
            return;
        }
        if (step.Runs) (this->*step.Run)();
        ++ProgressPos;
        ProgressUpdate(ProgressPos, StepCount);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Row access

void TIBDBExtract::OpenMain(const std::string& SQL) {
    Query()->Close();
    Query()->SetSQLText(SQL);
    Query()->ExecQuery();
}

void TIBDBExtract::CloseMain() {
    Query()->Close();
    Query()->SQL().Clear();
}

std::unique_ptr<TCIBQuery> TIBDBExtract::StepQuery() const {
    auto q = std::make_unique<TCIBQuery>(nullptr);
    q->SetDatabase(Database());
    q->SetTransaction(Transaction());
    return q;
}

bool TIBDBExtract::NextRow(TDACQuery& Q, const std::string& LoggedName) {
    if (ShowFullLog) LogLine("---" + LoggedName);
    ProcessAppMessages();
    if (Stopped()) return false;
    Q.Next();
    return !Q.Eof();
}

bool TIBDBExtract::IsNull(TDACQuery& Q, const std::string& Column) {
    return Q.FieldByName(Column).IsNull();
}

bool TIBDBExtract::HasColumn(TDACQuery& Q, const std::string& Column) {
    return Q.FieldIndex(Column) >= 0;
}

std::string TIBDBExtract::RawStr(TDACQuery& Q, const std::string& Column) {
    TDACXSQLVAR& v = Q.FieldByName(Column);
    return v.IsNull() ? std::string() : v.AsString();
}

std::string TIBDBExtract::Str(TDACQuery& Q, const std::string& Column) {
    return plat::Trim(RawStr(Q, Column));
}

Integer TIBDBExtract::Int(TDACQuery& Q, const std::string& Column, Integer Default) {
    TDACXSQLVAR& v = Q.FieldByName(Column);
    return v.IsNull() ? Default : v.AsInteger();
}

std::optional<Integer> TIBDBExtract::OptInt(TDACQuery& Q, const std::string& Column) {
    TDACXSQLVAR& v = Q.FieldByName(Column);
    if (v.IsNull()) return std::nullopt;
    return v.AsInteger();
}

std::string TIBDBExtract::CrLf(const std::string& Text) {
    std::string out;
    out.reserve(Text.size() + Text.size() / 16);
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Helpers of the fields

std::string TIBDBExtract::StripDefault(const std::string& Text) {
    std::string s = plat::Trim(Text);
    if (s.empty()) return s;
    const std::size_t p = plat::UpperCase(s).find("DEFAULT ");
    if (p != std::string::npos) s = plat::Trim(s.substr(p + 8));
    return s;
}

void TIBDBExtract::RefineNumericType(TFldData&, Integer, Integer, std::optional<Integer>, std::optional<Integer>,
                                     std::optional<Integer>) {}

void TIBDBExtract::RefineNumericType(TFldData& Field, Integer ServerFieldType, std::optional<Integer> SubType,
                                     std::optional<Integer> Scale, std::optional<Integer> Precision) {
    RefineNumericType(Field, ODSMajor(), ServerFieldType, SubType, Scale, Precision);
}

// ---------------------------------------------------------------------------------------------------------
// Steps 0-9

void TIBDBExtract::ExtractCharSet() {}
void TIBDBExtract::ExtractFunctions() {
    LogLine("Extract functions...");
}
void TIBDBExtract::ExtractDomains() {
    LogLine("Extract domains...");
}
void TIBDBExtract::ExtractTables() {
    LogLine("Extract tables...");
}
void TIBDBExtract::ExtractViews() {
    LogLine("Extract views...");
}
void TIBDBExtract::ExtractGenerators() {
    LogLine("Extract generators...");
}
void TIBDBExtract::ExtractProcedures() {
    LogLine("Extract procedures...");
}
void TIBDBExtract::ExtractTriggers() {
    LogLine("Extract triggers...");
}
void TIBDBExtract::ExtractIndices() {
    LogLine("Extract indices...");
}
void TIBDBExtract::ExtractExceptions() {
    LogLine("Extract exceptions...");
}

std::vector<TLiveQueryText> TIBDBExtract::QueryTexts(Integer ODSMajor) {
    std::vector<TLiveQueryText> texts = ObjectQueryTexts(ODSMajor);
    std::vector<TLiveQueryText> keys = KeyQueryTexts(ODSMajor);
    texts.insert(texts.end(), keys.begin(), keys.end());
    return texts;
}

std::vector<TLiveQueryText> TIBDBExtract::ObjectQueryTexts(Integer) {
    return {};
}

} // namespace varenta

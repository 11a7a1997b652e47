// The sources the tool reads.
#include "host/Sources.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "dataaccess/core/connection/Database.h"
#include "live/IBDBExtract.h"
#include "parsers/ScriptExtract.h"
#include "platform/text.h"

namespace varenta {

namespace {

bool EndsWithText(std::string_view Text, std::string_view Tail) {
    return Text.size() >= Tail.size() && plat::SameText(Text.substr(Text.size() - Tail.size()), Tail);
}

std::string EnvironmentValue(const char* Name) {
    const char* value = std::getenv(Name);
    return value ? value : "";
}

// The live reader with the connection it reads through.
class THostDatabaseReader : public TIBDBExtract {
public:
    explicit THostDatabaseReader(const std::string& Path) : TIBDBExtract(nullptr) {
        FConnection.SetDBName(DatabaseConnectionName(Path));
        std::string user = EnvironmentValue("ISC_USER");
        const std::string password = EnvironmentValue("ISC_PASSWORD");
        FConnection.DBParams().Add("user_name=" + (user.empty() ? std::string("SYSDBA") : user));
        if (!password.empty()) FConnection.DBParams().Add("password=" + password);
        // The texts of every source reach the engine as UTF-8, whatever the database's own set.
        FConnection.DBParams().Add("lc_ctype=UTF8");
        FConnection.SetUseLoginPrompt(password.empty());
        // The server lowers it to a dialect-1 database's own.
        FConnection.SetSQLDialect(3);
        SetDatabase(&FConnection);
    }
    ~THostDatabaseReader() override { SetDatabase(nullptr); }
    THostDatabaseReader(const THostDatabaseReader&) = delete;
    THostDatabaseReader& operator=(const THostDatabaseReader&) = delete;

private:
    TDACDatabase FConnection{nullptr};
};

} // namespace

THostSource ClassifySource(const std::string& Argument) {
    struct Prefix {
        std::string_view Text;
        TSourceKind Kind;
    };
    for (const Prefix& prefix : {Prefix{"ib:", skIbScript}, Prefix{"sa:", skSqlAnywhereScript},
                                 Prefix{"mysql:", skMySqlScript}, Prefix{"db:", skDatabase}})
        if (Argument.starts_with(prefix.Text)) return {prefix.Kind, Argument.substr(prefix.Text.size())};
    if (EndsWithText(Argument, ".sql") || EndsWithText(Argument, ".ddl")) return {skIbScript, Argument};
    return {skDatabase, Argument};
}

std::string DatabaseConnectionName(const std::string& Path) {
    if (Path.empty() || Path.find(':') != std::string::npos) return Path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Path, error);
    return error ? Path : absolute.lexically_normal().string();
}

std::unique_ptr<TCustomExtract> MakeReader(const THostSource& Source) {
    std::unique_ptr<TCustomExtract> reader;
    switch (Source.Kind) {
    case skIbScript:
        reader = std::make_unique<TIBScriptExtract>(nullptr);
        break;
    case skSqlAnywhereScript:
        reader = std::make_unique<TSAWScriptExtract>(nullptr);
        break;
    case skMySqlScript:
        reader = std::make_unique<TMySQLScriptExtract>(nullptr);
        break;
    case skDatabase:
        return std::make_unique<THostDatabaseReader>(Source.Path);
    }
    reader->ScriptFileName = Source.Path;
    return reader;
}

} // namespace varenta

// TIBDBExtract: reads the structure of a connected Firebird database from its system tables into a structure's
// collection, in sixteen steps.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Types.h"
#include "live/IBDBCustomExtract.h"

namespace varenta {

class TObjs;
class TFldData;
class TCtrData;
class TGntData;
class TDbObj;

// One query text of the reader under its name, for the texts' own checks.
using TLiveQueryText = std::pair<std::string, std::string>;

class TIBDBExtract : public TIBDBCustomExtract {
public:
    static constexpr plat::Integer StepCount = 16;

    explicit TIBDBExtract(plat::TComponent* AOwner);
    ~TIBDBExtract() override;

    // ScriptFileName and ShowFullLog.
    const plat::TPropList& PublishedProperties() const override;
    // The tool's kinds; none without a tool.
    TCmpObjSetType CompareObjects() const override;
    // The whole run: connects when needed, reads in one transaction, and leaves the connection as it found it.
    // False when nothing is linked, on a failure (reported through ErrorMessage) and when stopped. After a read
    // the collection's TextCharSet is the connection's lc_ctype.
    bool ExtractDatabase() override;
    // Step 0: the connection's and the server's values into the collection.
    virtual void ReadDatabaseInfo();
    // Steps 0 to 16 in order, with the progress after each.
    virtual void ExtractObjects();
    void LogLine(const std::string& Text);

    // The value of a stored default source: what follows its word DEFAULT or its "=" (a parameter's), found past
    // the blanks and comments the server keeps around them, trimmed; the whole source trimmed without either.
    static std::string StripDefault(const std::string& Text);
    // The condition of a stored CHECK source: what follows the word CHECK, found past the blanks and the /* */ and
    // -- comments the server keeps before it, trimmed; the whole source trimmed when no such word begins it.
    static std::string CheckCondition(const std::string& Source);
    // Turns an integer-stored field into NUMERIC or DECIMAL; below on-disk structure 10 precision is unknown.
    static void RefineNumericType(TFldData& Field, plat::Integer ODSMajor, plat::Integer ServerFieldType,
                                  std::optional<plat::Integer> SubType, std::optional<plat::Integer> Scale,
                                  std::optional<plat::Integer> Precision);
    void RefineNumericType(TFldData& Field, plat::Integer ServerFieldType, std::optional<plat::Integer> SubType,
                           std::optional<plat::Integer> Scale, std::optional<plat::Integer> Precision);

    // Every query text the reader runs for an on-disk structure, in step order.
    static std::vector<TLiveQueryText> QueryTexts(plat::Integer ODSMajor);

    // A warning for the tool's list (the host shows it after the read); without a tool, a log line.
    void Warning(const std::string& Text);
    // Grants to functions and packages: the model would write them as grants to users of those names.
    static bool UnreadGrantee(plat::Integer GranteeType);
    // The warning for a trigger without a table, which names what it is by its type: a database trigger (with its
    // event) or a DDL trigger.
    static std::string TableLessTriggerWarning(plat::Int64 TriggerType, const std::string& Name);

protected:
    TObjs& Objs() const;
    plat::Integer ODSMajor() const;
    bool Stopped() const;

    // Steps 0-9.
    virtual void ExtractCharSet();
    virtual void ExtractFunctions();
    virtual void ExtractDomains();
    virtual void ExtractTables();
    virtual void ExtractViews();
    virtual void ExtractGenerators();
    virtual void ExtractProcedures();
    virtual void ExtractTriggers();
    virtual void ExtractIndices();
    virtual void ExtractExceptions();
    // Steps 10-16.
    virtual void ExtractUniques();
    virtual void ExtractPrimaryKeys();
    virtual void ExtractForeignKeys();
    virtual void ExtractChecks();
    virtual void ExtractRoles();
    virtual void ExtractGrants();
    virtual void ExtractDependencies();

    // After the steps: one warning for each object and attribute that no step reads (packages, identity,
    // sequence options, collations ...); with grants, for the grants step's too.
    virtual void WarnUnread();
    void WarnUnreadGrants();

    // The query texts of steps 0-9, of steps 10-16 and of the warnings after them.
    static std::vector<TLiveQueryText> ObjectQueryTexts(plat::Integer ODSMajor);
    static std::vector<TLiveQueryText> KeyQueryTexts(plat::Integer ODSMajor);
    static std::vector<TLiveQueryText> UnreadQueryTexts(plat::Integer ODSMajor);

    // The common row loop: after an object, "---" + name with ShowFullLog, the message pump; false when the
    // loop must end (stop requested or no more rows).
    bool NextRow(TDACQuery& Q, const std::string& LoggedName);
    // Hands Obj to the collection under its name. A step owns a new object until then, so that a server call
    // that fails in between frees it.
    void AddOwned(plat::TStringList& List, std::unique_ptr<TDbObj> Obj);
    // Runs SQL on the main statement.
    void OpenMain(const std::string& SQL);
    // Closes the main statement and clears its text.
    void CloseMain();
    // A statement of a step's own on the reader's database and transaction.
    std::unique_ptr<TCIBQuery> StepQuery() const;

    // Column values of the current row: text trimmed, null as empty; integers with null as Default or unset.
    static std::string Str(TDACQuery& Q, const std::string& Column);
    static std::string RawStr(TDACQuery& Q, const std::string& Column);
    static plat::Integer Int(TDACQuery& Q, const std::string& Column, plat::Integer Default = 0);
    static std::optional<plat::Integer> OptInt(TDACQuery& Q, const std::string& Column);
    static bool IsNull(TDACQuery& Q, const std::string& Column);
    static bool HasColumn(TDACQuery& Q, const std::string& Column);
    // The external engine of a routine or trigger row ("UDR"); None for one written in SQL.
    static std::string Engine(TDACQuery& Q, const std::string& None);

    // Constraints: the name rule (a server-made INTEG_ name goes to GeneratedName) and the index clause.
    static void ApplyConstraintName(TCtrData& Ctr, const std::string& Name);
    std::string ConstraintIndexClause(const std::string& IndexName, const std::string& ObjName,
                                      plat::Integer IndexType) const;
    // Steps 10-16: a constraint into Ctr under its dialect-1 text (logged with ShowFullLog, after "---" for
    // keys); a grant into Gnt unless its text is there; the grants on one table, view or procedure; the
    // dependency passes after the rows.
    void AddConstraint(std::unique_ptr<TCtrData> Ctr, bool DashedLog);
    void AddGrant(std::unique_ptr<TGntData> Grant);
    std::unique_ptr<TGntData> NewGrant(TDACQuery& Q, const std::string& Object);
    void ExtractObjectGrants(const std::string& Object);
    void LinkForeignKeys();
    void LinkIndexFields();
    void LinkDomains();
    // NextRow without the log line.
    bool NextQuietRow(TDACQuery& Q);

    // The dimensions of every array field source (a domain or a column's RDB$n), by source name, as
    // ArrayDimensionsText writes them; read once, before the domains.
    void ReadDimensions();
    std::string DimensionsOf(const std::string& FieldSource) const;

    // The domain, TYPE OF or TYPE OF COLUMN of a parameter from a row of the parameter query.
    static void ReadParameterSource(TObjs& Objs, TDACQuery& Q, TFldData& Param);
    // A function's result or argument type from a row of the argument query.
    void ReadArgumentType(TDACQuery& Q, TFldData& Field);
    // Server type, type code, numeric refinement and sub type of a domain, column or parameter.
    void ReadFieldType(TFldData& Field, plat::Integer ServerType, std::optional<plat::Integer> SubType,
                       std::optional<plat::Integer> Scale, std::optional<plat::Integer> Precision);
    // The index of the line "Name=..." of connection parameters, the name's case ignored; -1 when none.
    static plat::Integer ParamLine(const plat::TStrings& Params, const std::string& Name);
    // The connection's lc_ctype value, upper-cased; empty without the line.
    std::string ConnectionCharSet() const;
    // Reconnects with the line lc_cType set to Value, in its place or appended, and starts the transaction.
    void SetConnectionCharSet(const std::string& Value);

private:
    std::unordered_map<std::string, std::string> FDimensions;
    bool FWasConnected = false;
    bool FStopped = false;
};

} // namespace varenta

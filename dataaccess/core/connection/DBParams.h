// The connection's property objects: TDBParams (its parameter lines), TConnectParams (typed views on four of
// them), TBlobSwapSupport and the four swap events, and TCacheSchemaOptions.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/stringlist.h"
#include "platform/variant.h"

namespace varenta {

class TDACDatabase;
class TDACBlobStream;

// Table, field, the file name (may be changed), allowed (may be cleared), the stream, its key values.
using TBeforeSaveBlobToSwapEvent =
    plat::TMethod<void(const std::string& TableName, const std::string& FieldName, std::string& FileName, bool& Allow,
                       TDACBlobStream* Stream, const std::vector<plat::Variant>& KeyValues)>;
// Table, field, the file name (may be changed), allowed (may be cleared), the key values.
using TBeforeLoadBlobFromSwapEvent =
    plat::TMethod<void(const std::string& TableName, const std::string& FieldName, std::string& FileName, bool& Allow,
                       const std::vector<plat::Variant>& KeyValues)>;
using TAfterBlobSwapEvent =
    plat::TMethod<void(const std::string& TableName, const std::string& FieldName, const std::string& FileName,
                       const std::vector<plat::Variant>& KeyValues)>;

// name=value connection lines. A change marks the database's block for rebuilding and, made while connected,
// raises client error 13 after it is done.
class TDBParams : public plat::TStringList {
public:
    explicit TDBParams(TDACDatabase* ADatabase) : FDatabase(ADatabase) {}

    // "Strings"; with ddoNotSavePassword the password line is left out of the stream (and moves to the end).
    void DefineProperties(plat::TFiler& Filer) override;

protected:
    void Changing() override;
    void Changed() override;

private:
    TDACDatabase* FDatabase = nullptr;
};

// UserName, RoleName, Password and CharSet read and write the owner's lines user_name, sql_role_name,
// password and lc_ctype. They are not streamed: the lines are.
class TConnectParams : public plat::TPersistent {
public:
    explicit TConnectParams(plat::TComponent* AOwner) : FOwner(AOwner) {}

    const plat::TPropList& PublishedProperties() const override;

    std::string UserName() const { return Get(28); }
    void SetUserName(const std::string& Value) { Set(28, Value); }
    std::string RoleName() const { return Get(60); }
    void SetRoleName(const std::string& Value) { Set(60, Value); }
    std::string Password() const { return Get(29); }
    void SetPassword(const std::string& Value) { Set(29, Value); }
    std::string CharSet() const { return Get(48); }
    void SetCharSet(const std::string& Value) { Set(48, Value); }

private:
    std::string Get(plat::Integer Code) const;
    void Set(plat::Integer Code, const std::string& Value);

    plat::TComponent* FOwner = nullptr;
};

class TBlobSwapSupport : public plat::TPersistent {
public:
    const plat::TPropList& PublishedProperties() const override;

    bool Active = false;
    std::string SwapDir = "{APP_PATH}";
    plat::Integer MinBlobSizeToSwap = 0;

    // "" when not Active; "{APP_PATH}" (any case) at the start stands for the program's folder; ends with "/".
    std::string SwapDirectory() const;
};

class TCacheSchemaOptions : public plat::TPersistent {
public:
    const plat::TPropList& PublishedProperties() const override;

    std::string LocalCacheFile;
    bool AutoSaveToFile = false;
    bool AutoLoadFromFile = false;
    bool ValidateAfterLoad = true;
};

} // namespace varenta

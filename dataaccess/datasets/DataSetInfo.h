// The dataset-definition cache: one DAC$DATASETS_INFO row per database and DataSet_ID, saved to and loaded from
// the ".dt" cache file. Reading a row for a dataset comes with the extended dataset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/stringlist.h"
#include "platform/system.h"

namespace varenta {

class TCacheFileWriter;

class TDACDatabase;

class TpDataSetInfo : public plat::TObject {
public:
    std::string DBName;
    std::int32_t DACVersion = 0;
    plat::TStringList SelectSQL;
    plat::TStringList InsertSQL;
    plat::TStringList UpdateSQL;
    plat::TStringList DeleteSQL;
    plat::TStringList RefreshSQL;
    std::string KeyField;
    std::string GeneratorName;
    std::string Description;
    std::string UpdateTableName;
    bool UpdateOnlyModifiedFields = false;
    std::string ConditionsText;
    // Loaded from a file: the first use compares its version with the server's when the cache validates.
    bool NeedValidate = false;
};

class TpDataSetInfoCollect {
public:
    TpDataSetInfoCollect();
    TpDataSetInfoCollect(const TpDataSetInfoCollect&) = delete;
    TpDataSetInfoCollect& operator=(const TpDataSetInfoCollect&) = delete;

    // Takes Info under the key DataSetID; the same id of two databases are two entries.
    void Add(std::int32_t DataSetID, std::unique_ptr<TpDataSetInfo> Info);
    // The entry of DataSetID whose DBName is DBName, or nullptr.
    TpDataSetInfo* Find(const std::string& DBName, std::int32_t DataSetID) const;
    // Drops and frees the entry of DataSetID for Database (matched on its DBName).
    void ClearDataSetInfo(TDACDatabase* Database, std::int32_t DataSetID);
    void Clear();
    plat::Integer Count() const { return FItems.Count(); }
    // Key (DataSet_ID as decimal text) and entry of the Index-th item in key order.
    const std::string& Key(plat::Integer Index) const { return FItems.Strings(Index); }
    TpDataSetInfo* Item(plat::Integer Index) const { return FItems.ObjectAs<TpDataSetInfo>(Index); }

    bool ValidateAfterLoad() const { return FValidateAfterLoad; }
    void SetValidateAfterLoad(bool Value) { FValidateAfterLoad = Value; }
    plat::TCriticalSection& Lock() { return FLock; }

    // An empty cache deletes an old file and answers whether it did; otherwise the file is written (overwritten)
    // and the answer is false.
    bool SaveToFile(const std::string& FileName);
    // Clears the cache, then loads the file; whether it existed. A file that does not read as this format leaves
    // the cache empty; loaded entries need validation.
    bool LoadFromFile(const std::string& FileName);
    std::string SaveToBytes() const;
    void SaveTo(TCacheFileWriter& Writer) const;
    void LoadFromBytes(std::string Bytes);

private:
    plat::TStringList FItems{true};
    mutable plat::TCriticalSection FLock;
    bool FValidateAfterLoad = false;
};

// The process-wide cache, made by the datasets unit and freed at finalisation.
TpDataSetInfoCollect& DataSetInfoCache();

} // namespace varenta

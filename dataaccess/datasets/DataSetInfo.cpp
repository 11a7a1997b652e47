/*
 * Keeps the process-wide cache of dataset definitions in a sorted string list keyed by DataSet_ID
 * as decimal text, which accepts duplicate keys so one id can hold one entry per database; lookups
 * and deletes walk the run of equal keys and match DBName. Every public operation except Count and
 * the index accessors takes FLock. SaveTo writes a signature, version and count, then each entry's
 * fields in a fixed order that LoadFromBytes reads back in the same order, so the two must change
 * together. Loading parses the whole input before installing any entry.
 */
#include "dataaccess/datasets/DataSetInfo.h"

#include <string_view>
#include <utility>
#include <vector>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/SchemaCache.h"
#include "platform/module.h"

namespace varenta {

namespace {

constexpr std::string_view kSignature = "DAC$MCFDS";
constexpr std::int32_t kVersion = 1;

plat::detail::TModuleObject<TpDataSetInfoCollect> g_dataSetInfo;
const plat::detail::TModuleFinalizer DataSetInfoFinalizer{60, [] { g_dataSetInfo.Free(); }};
// The used attribute keeps this reference in the build, so the schema-cache unit is linked
// together with this one.
[[gnu::used]] const bool* const UnitLink = &SchemaCacheUnitRegistered;

} // namespace

TpDataSetInfoCollect::TpDataSetInfoCollect() {
    // Duplicates must be accepted before sorting, since the same DataSet_ID of two databases
    // yields two equal keys.
    FItems.SetDuplicates(plat::dupAccept);
    FItems.SetSorted(true);
}

void TpDataSetInfoCollect::Add(std::int32_t DataSetID, std::unique_ptr<TpDataSetInfo> Info) {
    plat::TLock lock(FLock);
    // Info is released only after AddObject returns, so a throwing add still frees it; afterwards
    // the list owns the entry.
    FItems.AddObject(std::to_string(DataSetID), Info.get());
    Info.release();
}

TpDataSetInfo* TpDataSetInfoCollect::Find(const std::string& DBName, std::int32_t DataSetID) const {
    plat::TLock lock(FLock);
    const std::string key = std::to_string(DataSetID);
    plat::Integer i = 0;
    // On a sorted list with duplicates, Find lands on the first of the equal keys, and the loop
    // walks that run until the comparison differs.
    if (!FItems.Find(key, i)) return nullptr;
    for (; i < FItems.Count() && FItems.CompareStrings(FItems.Strings(i), key) == 0; ++i) {
        auto* info = FItems.ObjectAs<TpDataSetInfo>(i);
        if (FItems.Strings(i) == key && info->DBName == DBName) return info;
    }
    return nullptr;
}

void TpDataSetInfoCollect::ClearDataSetInfo(TDACDatabase* Database, std::int32_t DataSetID) {
    if (!Database) return;
    plat::TLock lock(FLock);
    const std::string key = std::to_string(DataSetID);
    plat::Integer i = 0;
    if (!FItems.Find(key, i)) return;
    while (i < FItems.Count() && FItems.CompareStrings(FItems.Strings(i), key) == 0) {
        // After Delete the next item moves into index i, so i advances only when nothing was
        // removed; every matching entry goes.
        if (FItems.Strings(i) == key && FItems.ObjectAs<TpDataSetInfo>(i)->DBName == Database->DBName())
            FItems.Delete(i);
        else
            ++i;
    }
}

void TpDataSetInfoCollect::Clear() {
    plat::TLock lock(FLock);
    FItems.Clear();
}

void TpDataSetInfoCollect::SaveTo(TCacheFileWriter& w) const {
    plat::TLock lock(FLock);
    w.WriteString(kSignature);
    w.WriteInt32(kVersion);
    // The count lets the reader size its loop; each entry then follows as key, DBName, version,
    // five SQL texts, five strings and the flag.
    w.WriteInt32(FItems.Count());
    for (plat::Integer i = 0; i < FItems.Count(); ++i) {
        const auto* info = FItems.ObjectAs<TpDataSetInfo>(i);
        w.WriteString(FItems.Strings(i));
        w.WriteString(info->DBName);
        w.WriteInt32(info->DACVersion);
        for (const plat::TStringList* list :
             {&info->SelectSQL, &info->InsertSQL, &info->UpdateSQL, &info->DeleteSQL, &info->RefreshSQL})
            w.WriteString(list->Text());
        for (const std::string* s :
             {&info->KeyField, &info->GeneratorName, &info->Description, &info->UpdateTableName, &info->ConditionsText})
            w.WriteString(*s);
        w.WriteFlag(info->UpdateOnlyModifiedFields);
    }
}

std::string TpDataSetInfoCollect::SaveToBytes() const {
    TCacheFileWriter w;
    SaveTo(w);
    return w.Bytes();
}

void TpDataSetInfoCollect::LoadFromBytes(std::string Bytes) {
    plat::TLock lock(FLock);
    FItems.Clear();
    TCacheFileReader r(std::move(Bytes));
    std::vector<std::pair<std::string, std::unique_ptr<TpDataSetInfo>>> loaded;
    try {
        // The old head wrote the signature without its length.
        if (r.Left() < kSignature.size() || r.ReadRaw(kSignature.size()) != kSignature) {
            r.Seek(0);
            if (r.ReadString() != kSignature) return;
        }
        // A version below kVersion leaves the cache empty, as FItems was cleared above.
        if (r.ReadInt32() < kVersion) return;
        // An entry is at least its key, DBName and ten texts (lengths), its version and its flag.
        const std::int32_t count = r.ReadCount(12 * 4 + 4 + 1);
        loaded.reserve(static_cast<std::size_t>(count));
        for (std::int32_t n = 0; n < count; ++n) {
            std::string key = r.ReadString();
            auto info = std::make_unique<TpDataSetInfo>();
            info->DBName = r.ReadString();
            info->DACVersion = r.ReadInt32();
            for (plat::TStringList* list :
                 {&info->SelectSQL, &info->InsertSQL, &info->UpdateSQL, &info->DeleteSQL, &info->RefreshSQL})
                list->SetText(r.ReadString());
            for (std::string* s : {&info->KeyField, &info->GeneratorName, &info->Description, &info->UpdateTableName,
                                   &info->ConditionsText})
                *s = r.ReadString();
            info->UpdateOnlyModifiedFields = r.ReadFlag();
            // Entries from a file are checked against the server before first use.
            info->NeedValidate = true;
            loaded.emplace_back(std::move(key), std::move(info));
        }
    } catch (const ECacheFileFormat&) {
        return;
    }
    // Appended, then sorted stably: entries of equal keys keep the file's order, so a loaded cache saves the same
    // bytes (a sorted add would put each before its equals).
    FItems.BeginUpdate();
    FItems.SetSorted(false);
    for (auto& [key, info] : loaded) {
        FItems.AddObject(std::move(key), info.get());
        info.release();
    }
    FItems.SetSorted(true);
    FItems.EndUpdate();
}

bool TpDataSetInfoCollect::SaveToFile(const std::string& FileName) {
    plat::TLock lock(FLock);
    // The emptiness flag tells SaveCacheFile to delete an old file instead of writing one.
    return SaveCacheFile(*this, FItems.Count() == 0, FileName);
}

bool TpDataSetInfoCollect::LoadFromFile(const std::string& FileName) {
    plat::TLock lock(FLock);
    // Clearing first means a missing or unreadable file leaves no stale entries behind.
    FItems.Clear();
    return LoadCacheFile(*this, FileName);
}

TpDataSetInfoCollect& DataSetInfoCache() {
    return g_dataSetInfo.Get();
}

} // namespace varenta

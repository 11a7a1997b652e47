/*
 * Stores error texts in a two-level map, keyed first by group and then by message, with keys
 * compared without regard to case. The map is written as one byte stream: a format number, a
 * signature and the collection's version, then each group's key and message count, then each
 * message's version, key and text. LoadFromBytes reads the stream back in the same order. It
 * checks the head before it touches the cache, and it installs the groups only after the whole
 * body has been read. One process-wide instance is reached through ErrorMessagesCache and is freed
 * by a module finaliser.
 */
#include "dataaccess/datasets/ErrorMessages.h"

#include <utility>

#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/SchemaCache.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/text.h"

namespace varenta {

namespace {

// The format number and the signature form the head of the stream; if either differs on load,
// LoadFromBytes returns and the cache keeps its old contents.
constexpr std::int32_t kFormat = 1;
constexpr const char* kSignature = "DAC$Error_messages";

// The single shared collection behind ErrorMessagesCache; the finaliser registered on the next
// line frees it.
plat::detail::TModuleObject<TpErrorMessagesCollect> g_errorMessages;
const plat::detail::TModuleFinalizer ErrorMessagesFinalizer{60, [] { g_errorMessages.Free(); }};

// gnu::used keeps this pointer emitted even though nothing reads it, so the reference to
// SchemaCacheUnitRegistered stays in the binary.
[[gnu::used]] const bool* const UnitLink = &SchemaCacheUnitRegistered;

} // namespace

bool TpErrorMessagesCollect::TKeyLess::operator()(const std::string& a, const std::string& b) const {
    // AnsiCompareText compares without case, so "Net" and "NET" land on the same map entry at both
    // levels.
    return plat::AnsiCompareText(a, b) < 0;
}

void TpErrorMessagesCollect::Add(const std::string& FirstKey, const std::string& SecondKey, std::int32_t Version,
                                 const std::string& Text) {
    // operator[] creates the group on first use, so an add always has a group to insert into.
    TGroup& group = FGroups[FirstKey];
    auto it = group.find(SecondKey);
    if (it == group.end()) {
        group.emplace(SecondKey, TpErrorMessage{Text, Version});
    } else if (Version > it->second.Version) {
        it->second.Text = Text;
        it->second.Version = Version;
    }
}

const TpErrorMessage* TpErrorMessagesCollect::Find(const std::string& FirstKey, const std::string& SecondKey) const {
    auto g = FGroups.find(FirstKey);
    if (g == FGroups.end()) return nullptr;
    auto m = g->second.find(SecondKey);
    return m == g->second.end() ? nullptr : &m->second;
}

void TpErrorMessagesCollect::SaveTo(TCacheFileWriter& w) const {
    w.WriteInt32(kFormat);
    w.WriteString(kSignature);
    w.WriteInt32(FVersion);
    w.WriteInt32(static_cast<std::int32_t>(FGroups.size()));
    for (const auto& [first, group] : FGroups) {
        w.WriteString(first);
        w.WriteInt32(static_cast<std::int32_t>(group.size()));
        for (const auto& [second, message] : group) {
            // The order here (version, key, text) is the order that LoadFromBytes reads back.
            w.WriteInt32(message.Version);
            w.WriteString(second);
            w.WriteString(message.Text);
        }
    }
}

std::string TpErrorMessagesCollect::SaveToBytes() const {
    TCacheFileWriter w;
    SaveTo(w);
    return w.Bytes();
}

bool TpErrorMessagesCollect::SaveToFile(const std::string& FileName) const {
    return SaveCacheFile(*this, FGroups.empty(), FileName);
}

void TpErrorMessagesCollect::LoadFromBytes(std::string Bytes) {
    TCacheFileReader r(std::move(Bytes));
    std::int32_t version = 0;
    try {
        // A stream that is too short for its head throws ECacheFileFormat, which is caught below;
        // both cases return before Clear, so the cache stays as it was.
        if (r.ReadInt32() != kFormat || r.ReadString() != kSignature) return;
        version = r.ReadInt32();
    } catch (const ECacheFileFormat&) {
        return;
    }
    // From this point on, a body that fails to read leaves the cache empty, because the parsed
    // groups are installed only at the end.
    Clear();
    TGroups groups;
    try {
        // A group is at least its key's length and its count; a message its version and two lengths.
        std::int32_t groupCount = r.ReadCount(8);
        for (std::int32_t g = 0; g < groupCount; ++g) {
            std::string first = r.ReadString();
            TGroup& group = groups[first];
            std::int32_t count = r.ReadCount(12);
            for (std::int32_t i = 0; i < count; ++i) {
                std::int32_t v = r.ReadInt32();
                std::string second = r.ReadString();
                std::string text = r.ReadString();
                // emplace does not overwrite, so if a stream repeats a key within a group, the
                // first text read is the one kept.
                group.emplace(std::move(second), TpErrorMessage{std::move(text), v});
            }
        }
    } catch (const ECacheFileFormat&) {
        return;
    }
    // The version is taken only together with a body that was read in full.
    FGroups = std::move(groups);
    FVersion = version;
}

bool TpErrorMessagesCollect::LoadFromFile(const std::string& FileName) {
    return LoadCacheFile(*this, FileName);
}

TpErrorMessagesCollect& ErrorMessagesCache() {
    return g_errorMessages.Get();
}

} // namespace varenta

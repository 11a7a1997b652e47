// The error-message cache: texts under a first and a second key (both compared without case), each with the
// version it came with, saved to and loaded from the ".err" cache file. It has no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace varenta {

class TCacheFileWriter;

struct TpErrorMessage {
    std::string Text;
    std::int32_t Version = 0;
};

class TpErrorMessagesCollect {
public:
    struct TKeyLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using TGroup = std::map<std::string, TpErrorMessage, TKeyLess>;
    using TGroups = std::map<std::string, TGroup, TKeyLess>;

    // A message that exists keeps its text unless Version is greater than the stored one.
    void Add(const std::string& FirstKey, const std::string& SecondKey, std::int32_t Version, const std::string& Text);
    // nullptr when absent.
    const TpErrorMessage* Find(const std::string& FirstKey, const std::string& SecondKey) const;
    void Clear() { FGroups.clear(); }
    bool Empty() const { return FGroups.empty(); }
    const TGroups& Groups() const { return FGroups; }

    std::int32_t Version() const { return FVersion; }
    void SetVersion(std::int32_t Value) { FVersion = Value; }

    // An empty cache deletes an old file and answers whether it did; otherwise the file is written (overwritten)
    // and the answer is false.
    bool SaveToFile(const std::string& FileName) const;
    // Whether the file existed. A file without the format's head leaves the cache as it was; one whose body does
    // not read leaves it empty.
    bool LoadFromFile(const std::string& FileName);
    // The file's bytes, as SaveToFile writes them.
    std::string SaveToBytes() const;
    void SaveTo(TCacheFileWriter& Writer) const;
    void LoadFromBytes(std::string Bytes);

private:
    TGroups FGroups;
    std::int32_t FVersion = 0;
};

// The process-wide cache, made by the datasets unit and freed at finalisation.
TpErrorMessagesCollect& ErrorMessagesCache();

} // namespace varenta

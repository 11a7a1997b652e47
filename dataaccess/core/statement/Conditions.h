// TConditions and TCondition: a statement's named WHERE fragments, each switched on or off, ANDed into the
// statement's main WHERE clause by Apply and taken out again by CancelApply.
#pragma once

#include <string>

#include "platform/stringlist.h"

namespace varenta {

class TDACQuery;
class TConditions;

class TCondition : public plat::TObject {
public:
    explicit TCondition(TConditions* AOwner) : FOwner(AOwner) {}
    // Takes its line out of the list, unless the list is deleting it.
    ~TCondition() override;

    std::string Name() const;
    std::string Text() const;
    void SetText(const std::string& Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

private:
    friend class TConditions;
    plat::Integer Index() const;

    TConditions* FOwner = nullptr;
    bool FEnabled = false;
    bool FDestroying = false;
    // Set while the value is the one a stream gave; a user's change clears it, and a later stream no longer
    // overrides that change.
    bool FEnabledFromStream = false;
    bool FTextFromStream = false;
};

// One "name=text" line per condition, the line's object its TCondition (owned).
class TConditions : public plat::TStringList {
public:
    explicit TConditions(TDACQuery* AQuery) : FQuery(AQuery) {}
    ~TConditions() override;

    // Replaces the text of an existing condition of that name, else adds one.
    TCondition* AddCondition(const std::string& Name, const std::string& Text, bool Enabled);
    TCondition* FindCondition(const std::string& Name) const;
    void RemoveCondition(const std::string& Name);
    // nullptr outside the range.
    TCondition* Condition(plat::Integer Index) const;

    plat::Integer Add(std::string S) override;
    // Only a TCondition (or nullptr, which gets a new one) is accepted; anything else answers -1.
    plat::Integer AddObject(std::string S, plat::TObject* AObject) override;
    void Insert(plat::Integer Index, std::string S) override;
    void InsertObject(plat::Integer Index, std::string S, plat::TObject* AObject) override;
    void Delete(plat::Integer Index) override;
    void Clear() override;
    // From another TConditions: copies of its conditions; the objects are never shared.
    void Assign(const plat::TPersistent* Source) override;

    // The enabled, non-blank conditions in parentheses, joined by line breaks and " and ".
    std::string JoinedText() const;
    void Apply();
    void CancelApply();
    void CancelApplyIfApplied();
    bool Applied() const { return FApplied; }
    // The statement's text from before the conditions were applied, when one is kept.
    bool HasSavedSQL() const { return FHasSaved; }
    const std::string& SavedSQL() const { return FSavedSQL; }
    // Busy applying, cancelling or restoring: the statement's own SQL changes are not changes from outside.
    bool Busy() const { return FState != 0; }
    // The statement's text was changed from outside: what was applied and saved no longer holds.
    void ForgetApplied();

    // "name#$#$text#$#$1" lines (0 for disabled).
    std::string SaveToString() const;
    void LoadFromString(const std::string& Value);

    // "Strings" and "Enabled" are read for older streams; "Data" is read and written.
    void DefineProperties(plat::TFiler& Filer) override;

private:
    friend class TCondition;
    enum : plat::Byte { csApplying = 1, csCancelling = 2, csRestoring = 4 };

    void NotApplied() { FApplied = false; }
    void ReadData(plat::TReader& Reader);
    void WriteData(plat::TWriter& Writer);
    void ReadEnabled(plat::TReader& Reader);
    void ReadStrings(plat::TReader& Reader);

    TDACQuery* FQuery = nullptr;
    bool FApplied = false;
    bool FHasSaved = false;
    std::string FSavedSQL;
    plat::Byte FState = 0;
};

} // namespace varenta

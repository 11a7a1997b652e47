// TCustomExtract: the base of the readers that fill one structure.
#pragma once

#include <string>

#include "engine/base/Types.h"
#include "platform/component.h"

namespace varenta {

class TCustomDBStructure;
class TToolSettings;
class TDbObj;

class TCustomExtract : public plat::TComponent {
public:
    explicit TCustomExtract(plat::TComponent* AOwner);
    ~TCustomExtract() override;

    TCustomDBStructure* DBStructure() const { return FDBStructure; }
    // Links the structure both ways; the old structure forgets this reader.
    virtual void SetDBStructure(TCustomDBStructure* Value);
    // The tool of the linked structure; nil without one.
    TToolSettings* Varenta() const;
    // The tool's kinds; none without a tool.
    virtual TCmpObjSetType CompareObjects() const;
    // The reader's handler, else the tool's (with the tool as Sender), else the message box.
    virtual void ErrorMessage(const std::string& Text);
    // The reader's handler only.
    virtual void ProgressUpdate(plat::Integer Value, plat::Integer MaxValue);
    // The reader's handler only.
    void LogNextLine(const std::string& Text);
    // ScriptFileName; the live reader adds ShowFullLog. Links and events are never published.
    const plat::TPropList& PublishedProperties() const override;
    // True on success; the readers override it.
    virtual bool ExtractDatabase() { return false; }

    // Dependencies between two objects of the structure (nothing when either is nil); the Once form makes no
    // second pair for the same object and field.
    void AddDependency(TDbObj* User, TDbObj* Used, const std::string& FieldName);
    void AddDependencyOnce(TDbObj* User, TDbObj* Used, const std::string& FieldName);

    std::string ScriptFileName;
    TProgressUpdateEvent OnProgressUpdate;
    TLogNextLineEvent OnLogNextLine;
    TErrorMessageEvent OnErrorMessage;
    plat::Integer ProgressMax = 0; // kept by the readers between progress events
    plat::Integer ProgressPos = 0;
    bool ShowFullLog = false;                // copied from the comparison tool
    TDatabaseType DatabaseType = dbAbstract; // each reader sets its own

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
    TCustomDBStructure* FDBStructure = nullptr;
};

} // namespace varenta

// The script-file readers: the shared TCustomScriptExtract and one reader per dialect.
#pragma once

#include <memory>

#include "engine/model/Extract.h"
#include "parsers/CustomParser.h"
#include "platform/stringlist.h"

namespace varenta {

class TObjs;

// A reader that fills its structure from a script file through its dialect's parser. The parser exists exactly
// while a structure is linked.
class TCustomScriptExtract : public TCustomExtract {
public:
    explicit TCustomScriptExtract(plat::TComponent* AOwner);
    ~TCustomScriptExtract() override;

    // Links the structure; makes the parser on the first link and frees it on the unlink.
    void SetDBStructure(TCustomDBStructure* Value) override;
    // Clears the structure, loads ScriptFileName and parses it. False without a structure or a file name
    // (nothing changes then), for a missing file (reported), and when the parse recorded an error; a file that
    // exists but cannot be read raises the load error.
    bool ExtractDatabase() override;

    TCustomParser* Parser() const { return FParser.get(); }
    const plat::TStringList& ScriptLines() const { return FScriptLines; }

protected:
    virtual std::unique_ptr<TCustomParser> CreateParser(TObjs* AObjs) const = 0;
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
    TObjs* structureObjs() const;

    std::unique_ptr<TCustomParser> FParser;
    plat::TStringList FScriptLines;
};

class TIBScriptExtract : public TCustomScriptExtract {
public:
    explicit TIBScriptExtract(plat::TComponent* AOwner);
    ~TIBScriptExtract() override;

protected:
    std::unique_ptr<TCustomParser> CreateParser(TObjs* AObjs) const override;
};

class TSAWScriptExtract : public TCustomScriptExtract {
public:
    explicit TSAWScriptExtract(plat::TComponent* AOwner);
    ~TSAWScriptExtract() override;

protected:
    std::unique_ptr<TCustomParser> CreateParser(TObjs* AObjs) const override;
};

class TMySQLScriptExtract : public TCustomScriptExtract {
public:
    explicit TMySQLScriptExtract(plat::TComponent* AOwner);
    ~TMySQLScriptExtract() override;

protected:
    std::unique_ptr<TCustomParser> CreateParser(TObjs* AObjs) const override;
};

} // namespace varenta

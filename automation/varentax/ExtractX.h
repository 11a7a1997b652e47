// The four readers: the live database reader (which also owns the database it connects) and the three script
// readers, each behind its …Control interface.
#pragma once

#include "EngineControl.h"
#include "dataaccess/core/connection/Database.h"
#include "live/IBDBExtract.h"
#include "parsers/ScriptExtract.h"
#include "varentax_server.h"

namespace vx {

class TIBDBExtractX : public TEngineControl<varentax::IIBDBExtractControlImpl, varenta::TIBDBExtract> {
public:
    TIBDBExtractX();
    ~TIBDBExtractX() override;

    // The database ConnectToDatabase hands the reader; made in Initialize, with no owner.
    varenta::TDACDatabase* ConnectDatabase() const { return connectDatabase_; }

protected:
    void Initialize() override;

private:
    varenta::TDACDatabase* connectDatabase_ = nullptr;
};

class TIBScriptExtractX : public TEngineControl<varentax::IIBScriptExtractControlImpl, varenta::TIBScriptExtract> {
public:
    TIBScriptExtractX();
};

class TSAWScriptExtractX : public TEngineControl<varentax::ISAWScriptExtractControlImpl, varenta::TSAWScriptExtract> {
public:
    TSAWScriptExtractX();
};

class TMySQLScriptExtractX
    : public TEngineControl<varentax::IMySQLScriptExtractControlImpl, varenta::TMySQLScriptExtract> {
public:
    TMySQLScriptExtractX();
};

class TIBDBExtractXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 3; }
};

class TIBScriptExtractXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 4; }
};

class TSAWScriptExtractXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 5; }
};

class TMySQLScriptExtractXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 6; }
};

} // namespace vx

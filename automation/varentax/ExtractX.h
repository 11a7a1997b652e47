// The four readers: the live database reader (which also owns the database it connects) and the three script
// readers, each behind its …Control interface.
#pragma once

#include "ControlBases.h"
#include "parsers/ScriptExtract.h"

namespace vx {

// The only reader not built on TScriptExtractX: its base takes only the interface server base,
// with no engine class argument.
class TIBDBExtractX : public TIBDBCustomExtractX<varentax::IIBDBExtractControlImpl> {
public:
    TIBDBExtractX();
};

// The three script readers share TScriptExtractX and differ only in engine class, class ID,
// interface and event set.
class TIBScriptExtractX : public TScriptExtractX<varentax::IIBScriptExtractControlImpl, varenta::TIBScriptExtract> {
public:
    TIBScriptExtractX();
};

class TSAWScriptExtractX : public TScriptExtractX<varentax::ISAWScriptExtractControlImpl, varenta::TSAWScriptExtract> {
public:
    TSAWScriptExtractX();
};

class TMySQLScriptExtractX
    : public TScriptExtractX<varentax::IMySQLScriptExtractControlImpl, varenta::TMySQLScriptExtract> {
public:
    TMySQLScriptExtractX();
};

// The four reader window classes differ only in BitmapID. Each value matches the picture number
// its factory registers in ExtractX.cpp, 3 to 6.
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

#include "ExtractX.h"

#include "Factories.h"

namespace vx {

using namespace varentax;

TIBDBExtractX::TIBDBExtractX() : TEngineControl(CLSID_IBDBExtract, IID_IIBDBExtractControl, &IID_IIBDBExtractEvents) {}

TIBDBExtractX::~TIBDBExtractX() {
    // The engine first: it may still point at the database.
    FreeEngine();
    delete connectDatabase_;
}

void TIBDBExtractX::Initialize() {
    TEngineControl::Initialize();
    connectDatabase_ = new varenta::TDACDatabase(nullptr);
}

TIBScriptExtractX::TIBScriptExtractX()
    : TEngineControl(CLSID_IBScriptExtract, IID_IIBScriptExtractControl, &IID_IIBScriptExtractEvents) {}

TSAWScriptExtractX::TSAWScriptExtractX()
    : TEngineControl(CLSID_SAWScriptExtract, IID_ISAWScriptExtractControl, &IID_ISAWScriptExtractEvents) {}

TMySQLScriptExtractX::TMySQLScriptExtractX()
    : TEngineControl(CLSID_MySQLScriptExtract, IID_IMySQLScriptExtractControl, &IID_IMySQLScriptExtractEvents) {}

namespace {
const kt::TFactoryRegistration IBDB(MakeFactory<TIBDBExtractX, TIBDBExtractXControl>(CLSID_IBDBExtract, "IBDBExtract",
                                                                                     3));
const kt::TFactoryRegistration IBScript(MakeFactory<TIBScriptExtractX, TIBScriptExtractXControl>(CLSID_IBScriptExtract,
                                                                                                 "IBScriptExtract", 4));
const kt::TFactoryRegistration SAWScript(
    MakeFactory<TSAWScriptExtractX, TSAWScriptExtractXControl>(CLSID_SAWScriptExtract, "SAWScriptExtract", 5));
const kt::TFactoryRegistration MySQLScript(
    MakeFactory<TMySQLScriptExtractX, TMySQLScriptExtractXControl>(CLSID_MySQLScriptExtract, "MySQLScriptExtract", 6));
} // namespace

} // namespace vx

/*
 * Constructs the four reader controls, each with its own class ID, default interface and event
 * set. It registers their factories at load through file-scope registration objects. The live
 * database reader derives from TIBDBCustomExtractX, and the three script readers derive from
 * TScriptExtractX.
 */
#include "ExtractX.h"

#include "Factories.h"

namespace vx {

using namespace varentax;

TIBDBExtractX::TIBDBExtractX()
    : TIBDBCustomExtractX(CLSID_IBDBExtract, IID_IIBDBExtractControl, &IID_IIBDBExtractEvents) {}

TIBScriptExtractX::TIBScriptExtractX()
    : TScriptExtractX(CLSID_IBScriptExtract, IID_IIBScriptExtractControl, &IID_IIBScriptExtractEvents) {}

TSAWScriptExtractX::TSAWScriptExtractX()
    : TScriptExtractX(CLSID_SAWScriptExtract, IID_ISAWScriptExtractControl, &IID_ISAWScriptExtractEvents) {}

TMySQLScriptExtractX::TMySQLScriptExtractX()
    : TScriptExtractX(CLSID_MySQLScriptExtract, IID_IMySQLScriptExtractControl, &IID_IMySQLScriptExtractEvents) {}

namespace {
// Each registration runs MakeFactory during static initialization; the picture numbers 3 to 6
// match the BitmapID of the paired window class.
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

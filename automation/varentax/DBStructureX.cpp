/*
 * Builds the structure holder over CLSID_DBStructure with no event set, and registers its factory
 * as DBStructure with picture 2, matching its BitmapID.
 */
#include "DBStructureX.h"

#include "Factories.h"

namespace vx {

TDBStructureX::TDBStructureX()
    : TCustomDBStructureX(varentax::CLSID_DBStructure, varentax::IID_IDBStructureControl, nullptr) {}

namespace {
const kt::TFactoryRegistration Factory(MakeFactory<TDBStructureX, TDBStructureXControl>(varentax::CLSID_DBStructure,
                                                                                        "DBStructure", 2));
} // namespace

} // namespace vx

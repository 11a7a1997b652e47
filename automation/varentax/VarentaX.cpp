/*
 * Constructs the comparison control with its event set and registers its factory as Varenta,
 * picture 1, matching its BitmapID.
 */
#include "VarentaX.h"

#include "Factories.h"

namespace vx {

TVarentaX::TVarentaX()
    : TCustomVarentaX(varentax::CLSID_Varenta, varentax::IID_IVarentaControl, &varentax::IID_IVarentaEvents) {}

namespace {
const kt::TFactoryRegistration Factory(MakeFactory<TVarentaX, TVarentaXControl>(varentax::CLSID_Varenta, "Varenta", 1));
} // namespace

} // namespace vx

/*
 * Constructs the script runner control with its event set and registers its factory as IBSQLExec,
 * picture 7, matching its BitmapID.
 */
#include "SQLExecX.h"

#include "Factories.h"

namespace vx {

TIBSQLExecX::TIBSQLExecX()
    : TSQLExecX(varentax::CLSID_IBSQLExec, varentax::IID_IIBSQLExecControl, &varentax::IID_IIBSQLExecEvents) {}

namespace {
const kt::TFactoryRegistration Factory(MakeFactory<TIBSQLExecX, TIBSQLExecXControl>(varentax::CLSID_IBSQLExec,
                                                                                    "IBSQLExec", 7));
} // namespace

} // namespace vx

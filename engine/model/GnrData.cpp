// Generators: the data model.
#include "engine/model/GnrData.h"

#include "engine/model/Objs.h"
#include "engine/script/SqlText.h"

namespace varenta {

TGnrData::TGnrData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otGenerator;
    ImageIndex = 3;
}

TGnrData::~TGnrData() = default;

std::string TGnrData::GetDefinition() const {
    return "CREATE GENERATOR " + FormatName(ObjName);
}

std::string TGnrData::GetDropSQL() const {
    // Firebird 3 refuses the system-table delete.
    if (Fb3Forms()) return "DROP GENERATOR " + FormatName(ObjName);
    return "/* Drop generator: " + CommentSafe(FormatName(ObjName)) + " */\r\n" +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME=" + QuoteStr(ObjName);
}

void TGnrData::DropDependants() {
    // Nothing to prepare: the generator goes after the procedures and triggers have their final bodies, and
    // emptying a user now would undo a body written by an earlier phase.
}

bool TGnrData::KeptByMaster() const {
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    return master && master->FindGenerator(ObjName);
}

} // namespace varenta

// Database information for the live reader, asked of the held database at each call.
#include "live/CIBDatabase.h"

namespace varenta {

TCIBDatabase::~TCIBDatabase() {
    Destroying();
}

// Every accessor goes through Held, so a call made before any database is assigned throws
// plat::Exception instead of dereferencing null. The pointer is read anew at each call, so a later
// SetDatabase is seen by the next question asked.
TDACDatabase& TCIBDatabase::Held() {
    if (!FDatabase) throw plat::Exception("No database assigned");
    return *FDatabase;
}

plat::Integer TCIBDatabase::PageSize() {
    return Held().PageSize();
}

plat::SmallInt TCIBDatabase::SQLDialect() {
    return static_cast<plat::SmallInt>(Held().DBSQLDialect());
}

plat::Integer TCIBDatabase::ForcedWrites() {
    return Held().ForcedWrites();
}

plat::TStrings& TCIBDatabase::DBParams() {
    return Held().DBParams();
}

plat::Integer TCIBDatabase::ODSMajorVersion() {
    return Held().ODSMajorVersion();
}

plat::Integer TCIBDatabase::ODSMinorVersion() {
    return Held().ODSMinorVersion();
}

std::string TCIBDatabase::Version() {
    return Held().Version();
}

} // namespace varenta

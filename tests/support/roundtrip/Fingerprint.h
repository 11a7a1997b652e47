// The schema oracle of the round trip: fingerprint a database, normalise the output, split it into records
// with identities, and list the records in which two databases differ.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TextFile.h"

namespace vtest {

// A file of the harness folder (fingerprint.sql, dependencies.sql).
std::string RoundTripFile(const std::string& name);
// The folder of a round-trip case under tests/engine/roundtrip/cases.
std::string RoundTripCaseDir(const std::string& caseName);

// The isql output of fingerprint.sql made comparable: blob ids removed, CR dropped, runs of blanks collapsed,
// lines trimmed, empty lines dropped. Lines end with LF.
std::string NormaliseFingerprint(std::string_view raw);

// One object of the fingerprint: its identity (kind and name, see RecordIdentity) and its normalised lines.
struct FingerprintRecord {
    std::string identity;
    std::string text;
};

// The identity of one record given its lines ("K <kind>" first): "DB"; kind and NM; "COLUMN T.F";
// "PARAM P.X"; "FUNCARG F.1"; "KEY T PRIMARY KEY NM (SEGS)"; a GRANT is its whole text.
std::string RecordIdentity(std::string_view recordText);
// Splits a normalised fingerprint at its "K <kind>" lines; text before the first record is dropped.
std::vector<FingerprintRecord> SplitFingerprint(std::string_view normalised);

// One identity whose records differ; an empty side means the database has no such record.
struct FingerprintDifference {
    std::string identity;
    std::string master;
    std::string target;
};
// The identities whose records differ between two fingerprints, sorted by identity. Records sharing an
// identity (two unnamed check constraints of one table) are compared as a group.
std::vector<FingerprintDifference> DiffFingerprints(const std::vector<FingerprintRecord>& master,
                                                    const std::vector<FingerprintRecord>& target);
// The differences as text for a failure message.
std::string DescribeDifferences(const std::vector<FingerprintDifference>& differences);

// Runs fingerprint.sql on the database file `db` (embedded, as SYSDBA) and returns the normalised output;
// throws std::runtime_error with isql's output when the query fails.
std::string Fingerprint(const std::string& db);

} // namespace vtest

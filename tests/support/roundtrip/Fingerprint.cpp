/*
 * Turns isql's output of fingerprint.sql into text two databases can be compared by. Fingerprint
 * runs the query and passes the raw output through NormaliseFingerprint. SplitFingerprint then
 * cuts the normalised text at each "K " line into records, each named by RecordIdentity.
 * DiffFingerprints groups both sides' records by identity and reports the groups whose sorted,
 * joined texts differ, and DescribeDifferences renders that list for a failure message. Blob id
 * lines are cut down to their column name, so storage ids never make two schemas differ.
 */
#include "tests/support/roundtrip/Fingerprint.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"

namespace vtest {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only lowercase hex counts: an uppercase A-F ends the id, and the line is then no blob id line.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A line isql prints before a blob's text: a column name, blanks and the blob id "hex:hex".
bool IsBlobIdLine(std::string_view line, std::string_view& column) {
    // Worked case: "SRC 1a:2f" gives nameEnd 3, the id "1a", a colon, then "2f" up to the end, so
    // the result is true with column "SRC". A name holding '$' or lowercase letters stops the scan
    // early and fails the check that a space follows.
    std::size_t i = 0;
    while (i < line.size() &&
           ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9') || line[i] == '_'))
        ++i;
    if (i == 0 || i == line.size() || line[i] != ' ') return false;
    const std::size_t nameEnd = i;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t idStart = i;
    while (i < line.size() && IsHex(line[i])) ++i;
    if (i == idStart || i == line.size() || line[i] != ':') return false;
    const std::size_t afterColon = ++i;
    while (i < line.size() && IsHex(line[i])) ++i;
    // Both halves of the id need at least one hex digit, and nothing may follow the second half,
    // not even a blank; the line is checked before blanks are trimmed.
    if (i == afterColon || i != line.size()) return false;
    column = line.substr(0, nameEnd);
    return true;
}

// The value of the first line "<field> value" of a record ("" for a line holding the field name alone).
std::string FieldValue(std::string_view record, std::string_view field) {
    // Lines are matched in order and the first match wins; a missing field yields a visible
    // "<missing F>" text rather than an empty one. Example: for the record "K TABLE\nNM T1\n",
    // field "NM" gives "T1".
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string_view::npos) end = record.size();
        const std::string_view line = record.substr(start, end - start);
        if (line == field) return {};
        // A space must follow the name, so field "NM" does not match the line "NMX 1".
        if (line.size() > field.size() && line.substr(0, field.size()) == field && line[field.size()] == ' ')
            return std::string(line.substr(field.size() + 1));
        start = end + 1;
    }
    return "<missing " + std::string(field) + ">";
}

// Takes its vector by value, so sorting leaves the caller's order alone; the sort makes a group
// compare equal whatever order the records came in.
std::string JoinGroup(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& t : texts) {
        if (!joined.empty()) joined += "--\n";
        joined += t;
    }
    return joined;
}

} // namespace

std::string RoundTripFile(const std::string& name) {
    return std::string(VTEST_ROUNDTRIP_DIR) + "/" + name;
}

std::string RoundTripCaseDir(const std::string& caseName) {
    return std::string(VTEST_ROUNDTRIP_CASES_DIR) + "/" + caseName;
}

// Each line loses its CR bytes, its blob id (the column name stays), its runs of blanks (collapsed
// to one space) and its leading and trailing blank. Empty results are dropped. Example: "  A\t\tB
// \r" becomes "A B\n".
std::string NormaliseFingerprint(std::string_view raw) {
    std::string out;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string_view::npos) end = raw.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i)
            if (raw[i] != '\r') line += raw[i];
        start = end + 1;

        std::string_view column;
        if (IsBlobIdLine(line, column)) line = std::string(column);
        std::string collapsed;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (IsBlank(line[i])) {
                if (collapsed.empty() || collapsed.back() != ' ') collapsed += ' ';
            } else {
                collapsed += line[i];
            }
        }
        if (!collapsed.empty() && collapsed.front() == ' ') collapsed.erase(0, 1);
        if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        if (collapsed.empty()) continue;
        out += collapsed;
        out += '\n';
    }
    return out;
}

std::string RecordIdentity(std::string_view recordText) {
    const std::string kind = FieldValue(recordText, "K");
    if (kind == "DB") return kind;
    if (kind == "COLUMN") return "COLUMN " + FieldValue(recordText, "TBL") + "." + FieldValue(recordText, "NM");
    if (kind == "PARAM") return "PARAM " + FieldValue(recordText, "PRC") + "." + FieldValue(recordText, "NM");
    if (kind == "FUNCARG") return "FUNCARG " + FieldValue(recordText, "FN") + "." + FieldValue(recordText, "ANO");
    if (kind == "KEY")
        return "KEY " + FieldValue(recordText, "TBL") + " " + FieldValue(recordText, "CT") + " " +
               FieldValue(recordText, "NM") + " (" + FieldValue(recordText, "SEGS") + ")";
    // A grant is identified by its entire text, so a changed grant shows as two identities, each
    // present on one side only.
    if (kind == "GRANT") return std::string(recordText);
    // Every other kind is identified by kind and NM, e.g. "TABLE T1".
    return kind + " " + FieldValue(recordText, "NM");
}

std::vector<FingerprintRecord> SplitFingerprint(std::string_view normalised) {
    std::vector<FingerprintRecord> records;
    std::string current;
    auto finish = [&] {
        if (current.empty()) return;
        records.push_back({RecordIdentity(current), current});
        current.clear();
    };
    std::size_t start = 0;
    while (start < normalised.size()) {
        std::size_t end = normalised.find('\n', start);
        if (end == std::string_view::npos) end = normalised.size();
        const std::string_view line = normalised.substr(start, end - start);
        start = end + 1;
        // A line that is just "K" does not start a record; only "K " followed by a kind does.
        if (line.size() > 2 && line.substr(0, 2) == "K ") finish();
        // Lines before the first record (a stray message) belong to no object.
        if (current.empty() && !(line.size() > 2 && line.substr(0, 2) == "K ")) continue;
        current += line;
        current += '\n';
    }
    finish();
    return records;
}

std::vector<FingerprintDifference> DiffFingerprints(const std::vector<FingerprintRecord>& master,
                                                    const std::vector<FingerprintRecord>& target) {
    // The map orders the groups by identity, which sorts the result; first holds the master's
    // texts and second the target's.
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> groups;
    for (const FingerprintRecord& r : master) groups[r.identity].first.push_back(r.text);
    for (const FingerprintRecord& r : target) groups[r.identity].second.push_back(r.text);
    std::vector<FingerprintDifference> differences;
    for (auto& [identity, sides] : groups) {
        std::string m = JoinGroup(sides.first);
        std::string t = JoinGroup(sides.second);
        // An identity present on one side only joins to an empty string there, so it always
        // differs.
        if (m != t) differences.push_back({identity, std::move(m), std::move(t)});
    }
    return differences;
}

std::string DescribeDifferences(const std::vector<FingerprintDifference>& differences) {
    std::string text;
    for (const FingerprintDifference& d : differences) {
        // Each side's text already ends in LF, because normalised lines and the records built from
        // them do.
        text += "=== " + d.identity + "\n--- master:\n" + (d.master.empty() ? "(none)\n" : d.master) + "--- target:\n" +
                (d.target.empty() ? "(none)\n" : d.target);
    }
    return text;
}

std::string Fingerprint(const std::string& db) {
    FirebirdSandbox::Get();
    const ProcessResult r =
        RunProcess({"isql-fb", "-q", "-user", "SYSDBA", "-ch", "UTF8", "-i", RoundTripFile("fingerprint.sql"), db}, "",
                   IsqlOptions().timeout);
    // Any output on stderr counts as a failure, even with exit code 0.
    if (r.exitCode != 0 || r.timedOut || !r.err.empty()) {
        throw std::runtime_error("fingerprint of " + db + " failed: exit " + std::to_string(r.exitCode) +
                                 "\n--- stdout\n" + r.out + "--- stderr\n" + r.err);
    }
    return NormaliseFingerprint(r.out);
}

} // namespace vtest

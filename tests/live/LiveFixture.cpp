/*
 * Builds the Firebird 3 catalogue fixture and its read once per process, and runs the live reader
 * for tests with every event it raises kept. ReadLive makes a LiveRead, links its structure to the
 * tool as master or target, gives it a fresh unconnected database component and the caller's
 * reader if any, then calls Run. Run first links the reader to the structure and the database with
 * handlers that append to the log, error and progress vectors. It then extracts and copies the
 * warnings the read added to the tool's list.
 */
#include "tests/live/LiveFixture.h"

#include <algorithm>

#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TextFile.h"

namespace vtest {

const std::string& Fb3CatalogueDb() {
    // The function-local static builds the database on the first call only, from the fixture
    // script under the live tests directory; later calls return the same path without touching the
    // sandbox.
    static const std::string path = FirebirdSandbox::Get().CreateDatabase(
        "fb3_catalogue.fdb", 3, "WIN1252", 8192,
        ReadTextFile(std::string(VARENTA_LIVE_TESTS_DIR) + "/fixtures/fb3_catalogue.sql"));
    return path;
}

std::unique_ptr<varenta::TDACDatabase> LiveDatabase(const std::string& path, const std::vector<std::string>& lines) {
    auto db = std::make_unique<varenta::TDACDatabase>(nullptr);
    db->SetDBName(path);
    db->DBParams().Add("user_name=SYSDBA");
    for (const std::string& line : lines) db->DBParams().Add(line);
    db->SetSQLDialect(3);
    return db;
}

LiveRead::LiveRead()
    : tool(std::make_unique<varenta::TVarenta>(nullptr)), structure(std::make_unique<varenta::TDBStructure>(nullptr)) {}

// The reader goes first because Link handed it raw pointers to the structure and the database; the
// structure goes before the tool it was linked to as master or target.
LiveRead::~LiveRead() {
    reader.reset();
    structure.reset();
    tool.reset();
    database.reset();
}

void LiveRead::Link() {
    if (!reader) reader = std::make_unique<varenta::TIBDBExtract>(nullptr);
    reader->OnLogNextLine =
        varenta::TLogNextLineEvent::Function([this](plat::TObject*, const std::string& line) { log.push_back(line); });
    reader->OnErrorMessage = varenta::TErrorMessageEvent::Function(
        [this](plat::TObject*, const std::string& text) { errors.push_back(text); });
    reader->OnProgressUpdate = varenta::TProgressUpdateEvent::Function(
        [this](plat::TObject*, plat::Integer value, plat::Integer max) { progress.emplace_back(value, max); });
    if (reader->DBStructure() != structure.get()) reader->SetDBStructure(structure.get());
    if (reader->Database() != database.get()) reader->SetDatabase(database.get());
}

bool LiveRead::Run() {
    Link();
    // Counting first marks where this read's warnings start, so a second Run on the same tool
    // copies only the new ones: with 2 before and 5 after, entries 2 to 4 are copied.
    const plat::Integer before = tool ? tool->WrnScript().Count() : 0;
    result = reader->ExtractDatabase();
    // A later comparison clears the tool's list.
    if (tool)
        for (plat::Integer i = before; i < tool->WrnScript().Count(); ++i) warnings.push_back(tool->WrnScript()[i]);
    return result;
}

bool LiveRead::Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
}

std::unique_ptr<LiveRead> ReadLive(const std::string& path, const std::vector<std::string>& lines, bool target,
                                   std::unique_ptr<varenta::TIBDBExtract> reader) {
    auto read = std::make_unique<LiveRead>();
    if (target)
        read->tool->SetDBStructureTarget(read->structure.get());
    else
        read->tool->SetDBStructureMaster(read->structure.get());
    read->database = LiveDatabase(path, lines);
    read->reader = std::move(reader);
    read->Run();
    return read;
}

const LiveRead& Fb3CatalogueRead() {
    static const std::unique_ptr<LiveRead> read = ReadLive(Fb3CatalogueDb());
    return *read;
}

} // namespace vtest

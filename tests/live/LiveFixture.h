// Live reads for tests: the Firebird 3 catalogue fixture built once per process, and a reader run on any
// database file with its log, progress and error events kept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/core/connection/Database.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "live/IBDBExtract.h"
#include "tests/support/FirebirdSandbox.h"

namespace vtest {

// The fixture's path: tests/live/fixtures/fb3_catalogue.sql built in dialect 3, WIN1252, page size 8192, once
// per process.
const std::string& Fb3CatalogueDb();

// A database component on path with the line "user_name=SYSDBA" and the given extra lines, not connected.
std::unique_ptr<varenta::TDACDatabase> LiveDatabase(const std::string& path,
                                                    const std::vector<std::string>& lines = {});

// A structure linked to a comparison tool with all sixteen kinds, a database and a reader, with every event
// kept. Members are destroyed reader first.
struct LiveRead {
    LiveRead();
    ~LiveRead();
    LiveRead(const LiveRead&) = delete;
    LiveRead& operator=(const LiveRead&) = delete;

    // Links a reader (made here unless one is given) to the structure and the database, with the handlers that
    // keep the events.
    void Link();
    // Link, then the read.
    bool Run();
    varenta::TObjs& Objs() const { return *static_cast<varenta::TObjs*>(structure->Obj()); }
    // True when the log holds the line.
    bool Logged(const std::string& line) const;

    std::unique_ptr<varenta::TVarenta> tool;
    std::unique_ptr<varenta::TDBStructure> structure;
    std::unique_ptr<varenta::TDACDatabase> database;
    std::unique_ptr<varenta::TIBDBExtract> reader;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    // The warnings the reads added to the tool's list.
    std::vector<std::string> warnings;
    std::vector<std::pair<int, int>> progress;
    bool result = false;
};

// A read of path made by a LiveRead whose structure is the tool's master (target with `target`).
std::unique_ptr<LiveRead> ReadLive(const std::string& path, const std::vector<std::string>& lines = {},
                                   bool target = false, std::unique_ptr<varenta::TIBDBExtract> reader = nullptr);

// The fixture read once per process (the structure is the master); nil when Firebird is missing.
const LiveRead& Fb3CatalogueRead();

// Tests on the fixture's read: skipped without Firebird, stopped when the read failed.
class Fb3CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        read = &Fb3CatalogueRead();
        ASSERT_TRUE(read->result) << (read->errors.empty() ? "" : read->errors.front());
    }
    const varenta::TObjs& Objs() const { return read->Objs(); }
    const LiveRead* read = nullptr;
};

} // namespace vtest

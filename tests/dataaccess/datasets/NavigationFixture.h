// The database the navigation and sorting tests open, made once per program: T10K with ten thousand rows whose
// NAME (indexed) repeats in mixed case, with quotes, UTF-8 text and nulls, whose CODE repeats and has nulls, and
// TEMPTY of the same shape without rows. Expected values come from the server (ServerRows, ServerText).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataaccess/datasets/DataSet.h"
#include "platform/db/data_source.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/mem_dataset.h"

namespace vtest {

// NAME: null when ID is a multiple of 97; else one of sixteen names picked by mod(ID * 7, 16), bare when ID is a
// multiple of 4, else followed by "-" and mod(ID, 101). CODE: null for multiples of 11, else mod(ID * 13, 1000).
// AMOUNT: mod(ID * 7, 10000) - 5000 hundredths.
inline const char* const kNavigationDdl =
    "CREATE TABLE T10K (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), CODE INTEGER, AMOUNT NUMERIC(18,2));\n"
    "CREATE INDEX T10K_NAME ON T10K (NAME);\n"
    "CREATE TABLE TEMPTY (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), CODE INTEGER, AMOUNT NUMERIC(18,2));\n"
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK AS\n"
    "  DECLARE I INTEGER = 1;\n"
    "  DECLARE N VARCHAR(40);\n"
    "BEGIN\n"
    "  WHILE (I <= 10000) DO BEGIN\n"
    "    N = DECODE(MOD(I * 7, 16), 0, 'Smith', 1, 'Jones', 2, 'o''Brien', 3, 'Miller', 4, 'smith', 5, 'JONES',\n"
    "      6, 'Müller', 7, 'Smythe', 8, 'Brown', 9, 'brown', 10, 'Иванов', 11, 'say \"hi\"', 12, 'Adams',\n"
    "      13, 'adams', 14, 'SMITH', 'Taylor');\n"
    "    IF (MOD(I, 4) <> 0) THEN N = N || '-' || MOD(I, 101);\n"
    "    IF (MOD(I, 97) = 0) THEN N = NULL;\n"
    "    INSERT INTO T10K (ID, NAME, CODE, AMOUNT) VALUES (:I, :N,\n"
    "      IIF(MOD(:I, 11) = 0, NULL, MOD(:I * 13, 1000)), (MOD(:I * 7, 10000) - 5000) / 100.00);\n"
    "    I = I + 1;\n"
    "  END\n"
    "END^\n"
    "SET TERM ; ^\n";

// The dialect-3 UTF8 database of the program, made on first use.
inline const std::string& NavigationDatabasePath() {
    static const std::string path =
        FirebirdSandbox::Get().CreateDatabase("navigation.fdb", 3, "UTF8", 8192, kNavigationDdl);
    return path;
}

// The select the tests open: every T10K row in ID order.
inline const char* const kT10KSelect = "select * from T10K T order by ID";

// A DataSetTest over the navigation database: Db (DB1, UTF8) connected and Tr (TR1) on it; DS1 is
// kT10KSelect owned by Form1, closed, with Link attached at BufferCount 1 (set it before opening).
class NavigationTest : public DataSetTest {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        NavigationDatabasePath();
        Form1 = std::make_unique<plat::TComponent>(nullptr);
        Form1->SetName("Form1");
        Databases.push_back(ConnectDataSetDatabase(NavigationDatabasePath(), "UTF8", 3, "DB1"));
        Db = Databases.back().get();
        Tr = &NewTransaction(*Db);
        DS1 = &NewDataSet(*Db, *Tr, kT10KSelect);
        Source = std::make_unique<plat::TDataSource>(nullptr);
        Source->SetDataSet(DS1);
        Link = std::make_unique<TRecordingLink>();
        Link->SetDataSource(Source.get());
        Link->SetBufferCount(1);
    }

    void TearDown() override {
        Link.reset();
        Source.reset();
        DataSetTest::TearDown();
    }

    // Another dataset over Db and Tr, owned by Form1, closed.
    varenta::TDACDataSet& OtherDataSet(const std::string& Select, const std::string& Name) {
        return NewDataSet(*Db, *Tr, Select, Name);
    }

    // The server's answer to Sql's first column of its first row, as an integer (-1 when there is no row).
    int ServerInt(const std::string& Sql) {
        const std::string s = ServerText(*Db, Sql);
        return s == "<none>" || s == "<null>" ? -1 : std::stoi(s);
    }

    varenta::TDACDatabase* Db = nullptr;
    varenta::TDACTransaction* Tr = nullptr;
    varenta::TDACDataSet* DS1 = nullptr;
    std::unique_ptr<plat::TDataSource> Source;
    std::unique_ptr<TRecordingLink> Link;
};

} // namespace vtest

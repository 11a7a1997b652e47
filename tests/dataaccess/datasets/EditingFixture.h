// The database the editing, blob-stream and master-detail tests open, made once per program from one DDL text:
// CUSTOMERS with texts holding quotes, apostrophes and UTF-8, scaled integers, two blobs and an array; ORDERS
// pointing at CUSTOMERS through a foreign key; GET_CUSTOMER returning a customer's NAME and CITY. A second
// attachment (Other) stands for another user: what it changes is committed before the dataset looks, and the
// dataset's transactions are read-committed so that a refresh sees it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"
#include "platform/component.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"
#include "tests/support/FirebirdSandbox.h"

namespace vtest {

// CUSTOMERS 1-5 (ORDERS 10-13 belong to 1 and 2, so those two cannot be deleted); CUSTOMERS 6-9 are free of
// orders. NOTE and PIC are null in row 5.
inline const char* const kEditingDdl =
    "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(40),\n"
    "  CODE VARCHAR(10) DEFAULT '' NOT NULL, AMOUNT NUMERIC(4,2), TOTAL NUMERIC(9,2),\n"
    "  NOTE BLOB SUB_TYPE TEXT, PIC BLOB, IA INTEGER[1:3]);\n"
    "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER NOT NULL,\n"
    "  ITEM VARCHAR(40), QTY INTEGER,\n"
    "  CONSTRAINT FK_ORDERS_CUSTOMERS FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMERS (ID));\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE, AMOUNT, TOTAL, NOTE, PIC)\n"
    "  VALUES (1, 'Alpha', 'Berlin', 'A1', 1.25, 1234.56, 'first note', X'000102');\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE, AMOUNT, TOTAL, NOTE, PIC)\n"
    "  VALUES (2, 'O''Brien', 'Dublin', 'B2', 2.50, -10.01, 'it''s \"quoted\"', X'FF');\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE, AMOUNT, TOTAL, NOTE)\n"
    "  VALUES (3, 'say \"hi\"', 'Zürich', 'C3', -3.75, 0, 'Grüße');\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE, AMOUNT, TOTAL, NOTE)\n"
    "  VALUES (4, 'Müller', 'Москва', '', 0.01, 99.99, 'Привет');\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY) VALUES (5, NULL, NULL);\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE) VALUES (6, 'Free six', 'Oslo', 'F6');\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE) VALUES (7, 'Free seven', 'Rome', 'F7');\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE) VALUES (8, 'Free eight', 'Wien', 'F8');\n"
    "INSERT INTO CUSTOMERS (ID, NAME, CITY, CODE) VALUES (9, 'Free nine', 'Lyon', 'F9');\n"
    "INSERT INTO ORDERS VALUES (10, 1, 'Pen', 3);\n"
    "INSERT INTO ORDERS VALUES (11, 1, 'it''s a \"box\"', 1);\n"
    "INSERT INTO ORDERS VALUES (12, 2, 'Papier', 5);\n"
    "INSERT INTO ORDERS VALUES (13, 2, 'Käse', 2);\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE GET_CUSTOMER (CID INTEGER) RETURNS (NAME VARCHAR(40), CITY VARCHAR(40)) AS\n"
    "BEGIN\n"
    "  SELECT NAME, CITY FROM CUSTOMERS WHERE ID = :CID INTO :NAME, :CITY;\n"

    "END^\n"
    "SET TERM ; ^\n";

// The dialect-3 UTF8 database of the program, made on first use. Tests that change rows put them back or work
// on rows no other test of theirs reads (see each program).
inline const std::string& EditingDatabasePath() {
    static const std::string path = FirebirdSandbox::Get().CreateDatabase("editing.fdb", 3, "UTF8", 8192, kEditingDdl);
    return path;
}

// A DataSetTest over the editing database: Db (DB1, UTF8) connected, Tr (TR1) on it read-committed with record
// versions and no wait, and Other (DB2), the second attachment; DS1 is NewDataSet's dataset over Db and Tr, not
// made until a test asks.
class EditingTest : public DataSetTest {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        EditingDatabasePath();
        Form1 = std::make_unique<plat::TComponent>(nullptr);
        Form1->SetName("Form1");
        Db = &ConnectEditing("UTF8");
        Tr = &ReadCommitted(*Db);
        Other = &ConnectEditing("UTF8");
    }

    // Another connection to the editing database in Charset, named DB<n>.
    varenta::TDACDatabase& ConnectEditing(const std::string& Charset) {
        Databases.push_back(
            ConnectDataSetDatabase(EditingDatabasePath(), Charset, 3, "DB" + std::to_string(Databases.size() + 1)));
        return *Databases.back();
    }

    // A transaction on Db with TRParams read_committed, rec_version, nowait, not started.
    varenta::TDACTransaction& ReadCommitted(varenta::TDACDatabase& On) {
        varenta::TDACTransaction& tr = NewTransaction(On);
        tr.TRParams().Add("read_committed");
        tr.TRParams().Add("rec_version");
        tr.TRParams().Add("nowait");
        return tr;
    }

    // Sql run by the second attachment in a transaction of its own, committed.
    void OtherExec(const std::string& Sql) {
        varenta::TDACTransaction tr(nullptr);
        tr.AddDatabase(Other);
        tr.StartTransaction();
        {
            varenta::TDACQuery q(nullptr);
            q.SetDatabase(Other);
            q.SetTransaction(&tr);
            q.SetSQLText(Sql);
            q.ExecQuery();
            q.Close();
        }
        tr.Commit();
    }

    // What the second attachment reads: every row of Sql, or the first column of its first row.
    std::vector<std::vector<std::string>> OtherRows(const std::string& Sql) { return ServerRows(*Other, Sql); }
    std::string OtherText(const std::string& Sql) { return ServerText(*Other, Sql); }

    // DS1 (or Name) over Db and Tr with the select text, owned by Form1, closed.
    varenta::TDACDataSet& EditingDataSet(const std::string& Select, const std::string& Name = "DS1") {
        return NewDataSet(*Db, *Tr, Select, Name);
    }

    varenta::TDACDatabase* Db = nullptr;
    varenta::TDACTransaction* Tr = nullptr;
    varenta::TDACDatabase* Other = nullptr;
};

} // namespace vtest

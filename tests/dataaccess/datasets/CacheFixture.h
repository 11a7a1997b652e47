// The database the schema cache tests read: a table with every kind of column the field-metadata cache tells
// apart, a view, a procedure, names that need quotes, and the repository tables in their old form.
#pragma once

namespace vtest {

// The repository tables have no DAC$VERSION, no DISPLAY_WIDTH, none of the later dataset columns, and a HINT the
// tables never had; each holds a row. "my col" holds its default as isql -i stores _WIN1251 'Жx' written in
// WIN1251 (the sandbox feeds isql through stdin, which drops bytes that are no UTF-8).
inline const char* const kCacheFixtureDdl =
    "CREATE DOMAIN D_Boolean SMALLINT;\n"
    "CREATE DOMAIN MY_GUID CHAR(16) CHARACTER SET OCTETS;\n"
    "CREATE TABLE T1 (ID INTEGER NOT NULL, SUB INTEGER NOT NULL, S VARCHAR(10) DEFAULT '',\n"
    "  N INTEGER DEFAULT 0, FLAG D_Boolean, G MY_GUID, C COMPUTED BY (ID + 1), M BLOB SUB_TYPE TEXT,\n"
    "  PRIMARY KEY (ID, SUB));\n"
    "CREATE VIEW V1 AS SELECT ID, S FROM T1;\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P1 RETURNS (A INTEGER, B VARCHAR(10)) AS BEGIN A = 1; B = 'b'; SUSPEND; END^\n"
    "SET TERM ; ^\n"
    "CREATE TABLE \"it's\" (ID INTEGER, T VARCHAR(20) DEFAULT 'it''s');\n"
    "CREATE TABLE \"my table\" (\"KEY\" INTEGER NOT NULL PRIMARY KEY, \"TYPE\" VARCHAR(10) DEFAULT 'a \"b\"',\n"
    "  \"my col\" VARCHAR(10) CHARACTER SET WIN1251 DEFAULT _WIN1251 X'C678');\n"
    "CREATE TABLE DAC$FIELDS_INFO (TABLE_NAME CHAR(31) NOT NULL, FIELD_NAME CHAR(31) NOT NULL,\n"
    "  DISPLAY_LABEL VARCHAR(64), DISPLAY_FORMAT VARCHAR(64), EDIT_FORMAT VARCHAR(64),\n"
    "  VISIBLE SMALLINT, TRIGGERED SMALLINT, HINT VARCHAR(100), PRIMARY KEY (TABLE_NAME, FIELD_NAME));\n"
    "CREATE TABLE DAC$DATASETS_INFO (DS_ID INTEGER NOT NULL PRIMARY KEY, SELECT_SQL BLOB SUB_TYPE TEXT,\n"
    "  UPDATE_SQL BLOB SUB_TYPE TEXT, INSERT_SQL BLOB SUB_TYPE TEXT, DELETE_SQL BLOB SUB_TYPE TEXT,\n"
    "  REFRESH_SQL BLOB SUB_TYPE TEXT, KEY_FIELD VARCHAR(100), NAME_GENERATOR VARCHAR(68),\n"
    "  DESCRIPTION VARCHAR(252));\n"
    "INSERT INTO DAC$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, VISIBLE, HINT)\n"
    "  VALUES ('T1', 'S', 'Short', 1, 'a hint');\n"
    "INSERT INTO DAC$DATASETS_INFO (DS_ID, SELECT_SQL, KEY_FIELD) VALUES (1, 'select * from T1', 'ID');\n";

} // namespace vtest

/* The dependency rows of a Firebird 3 database, for RecordDependencies.

   Run: isql-fb -q -user SYSDBA -ch UTF8 -i dependencies.sql /abs/path/db.fdb

   One line per row of RDB$DEPENDENCIES, "DEP" and the value, the fields separated by ASCII 31 and ended
   by ASCII 30 (names may hold blanks, so blanks cannot separate):
     dependent name, dependent type, depended-on name, depended-on type, field name,
     1 when the depended-on relation is a view (else 0),
     the foreign key whose system trigger the dependent is (else empty),
     table and column of a computed column that the dependent is (else empty).
   The server returns the rows in no fixed order: they come sorted by dependent name, depended-on name,
   field name, then the two types.
   Then one line per column of a user view, "VCOL" and the value, fields as above: view name, the column's
   source, and the table and column sharing a generated source (else empty; one line per such column). */
SET LIST ON;
SET HEADING OFF;
SET COUNT OFF;
SET ECHO OFF;

SELECT TRIM(D.RDB$DEPENDENT_NAME) || ASCII_CHAR(31) || D.RDB$DEPENDENT_TYPE || ASCII_CHAR(31) ||
  TRIM(D.RDB$DEPENDED_ON_NAME) || ASCII_CHAR(31) || D.RDB$DEPENDED_ON_TYPE || ASCII_CHAR(31) ||
  COALESCE(TRIM(D.RDB$FIELD_NAME), '') || ASCII_CHAR(31) ||
  IIF(D.RDB$DEPENDED_ON_TYPE = 0 AND EXISTS (SELECT 1 FROM RDB$RELATIONS R
        WHERE R.RDB$RELATION_NAME = D.RDB$DEPENDED_ON_NAME AND R.RDB$VIEW_BLR IS NOT NULL), '1', '0') || ASCII_CHAR(31) ||
  COALESCE(IIF(D.RDB$DEPENDENT_TYPE = 2,
    (SELECT FIRST 1 TRIM(RC.RDB$CONSTRAINT_NAME) FROM RDB$CHECK_CONSTRAINTS C
       JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME
      WHERE C.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME AND RC.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'), NULL), '') ||
  ASCII_CHAR(31) || COALESCE(TRIM(F.RDB$RELATION_NAME), '') || ASCII_CHAR(31) || COALESCE(TRIM(F.RDB$FIELD_NAME), '') ||
  ASCII_CHAR(30) AS DEP
FROM RDB$DEPENDENCIES D
LEFT JOIN RDB$RELATION_FIELDS F ON D.RDB$DEPENDENT_TYPE = 3 AND F.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME
ORDER BY D.RDB$DEPENDENT_NAME, D.RDB$DEPENDED_ON_NAME, D.RDB$FIELD_NAME, D.RDB$DEPENDENT_TYPE,
  D.RDB$DEPENDED_ON_TYPE, F.RDB$RELATION_NAME, F.RDB$FIELD_NAME;

SELECT TRIM(VF.RDB$RELATION_NAME) || ASCII_CHAR(31) || TRIM(VF.RDB$FIELD_SOURCE) || ASCII_CHAR(31) ||
  COALESCE(TRIM(TF.RDB$RELATION_NAME), '') || ASCII_CHAR(31) || COALESCE(TRIM(TF.RDB$FIELD_NAME), '') ||
  ASCII_CHAR(30) AS VCOL
FROM RDB$RELATIONS V
JOIN RDB$RELATION_FIELDS VF ON VF.RDB$RELATION_NAME = V.RDB$RELATION_NAME
LEFT JOIN RDB$RELATION_FIELDS TF ON POSITION('RDB$' IN VF.RDB$FIELD_SOURCE) > 0
  AND TF.RDB$FIELD_SOURCE = VF.RDB$FIELD_SOURCE
  AND EXISTS (SELECT 1 FROM RDB$RELATIONS T WHERE T.RDB$RELATION_NAME = TF.RDB$RELATION_NAME AND T.RDB$VIEW_BLR IS NULL)
WHERE V.RDB$VIEW_BLR IS NOT NULL AND COALESCE(V.RDB$SYSTEM_FLAG, 0) <> 1
ORDER BY V.RDB$RELATION_NAME, VF.RDB$FIELD_POSITION, VF.RDB$FIELD_NAME, TF.RDB$RELATION_NAME, TF.RDB$FIELD_NAME;

/* Objects that must come back as they are: parameters typed by domains (plain, TYPE OF, TYPE OF COLUMN, with a NOT
   NULL of their own), parameter defaults in both forms (on plain, domain-typed, TYPE OF and TYPE OF COLUMN
   parameters, one the same as its domain's, texts with apostrophes, NULL), array columns and domains (one and two
   dimensions, lower bounds, a character set), global temporary tables of both kinds with a key between them, and
   checks with comments before the word CHECK, between it and the condition and after it, one of them a column's.
   Names are words Firebird 3 does not reserve and names with apostrophes. */
CREATE DOMAIN D_POS AS INTEGER NOT NULL CHECK /* in */ (VALUE > 0) /* after */;
CREATE DOMAIN "D'Name" AS VARCHAR(20) CHARACTER SET WIN1251;
CREATE DOMAIN D_ARR AS INTEGER[3];
CREATE DOMAIN D_GRID AS CHAR(2)[0:1, 3] CHARACTER SET WIN1251;
CREATE DOMAIN D_SEVEN AS INTEGER DEFAULT 7;

CREATE TABLE TYPE (KEY INTEGER NOT NULL, ONE INTEGER[4], TWO CHAR(3)[1:5, 0:2], NEG NUMERIC(9,2)[-2:2],
  GRID D_GRID, TXT VARCHAR(5)[2] CHARACTER SET WIN1251, "It's" D_ARR,
  /* before */ CHECK (KEY > 0),
  CONSTRAINT "C'Inside" CHECK -- a line of its own
    (ONE IS NOT NULL OR KEY > 1) /* after */);
ALTER TABLE TYPE ADD CONSTRAINT PK_TYPE PRIMARY KEY (KEY);

CREATE GLOBAL TEMPORARY TABLE G_SESSION (ID INTEGER NOT NULL, V VARCHAR(10)[2]) ON COMMIT PRESERVE ROWS;
CREATE GLOBAL TEMPORARY TABLE G_TX (ID INTEGER NOT NULL, SESSION_ID INTEGER) ON COMMIT DELETE ROWS;
CREATE GLOBAL TEMPORARY TABLE G_DEFAULT (ID INTEGER /* of the column */ CHECK (ID <> 0));
ALTER TABLE G_SESSION ADD CONSTRAINT PK_G_SESSION PRIMARY KEY (ID);
ALTER TABLE G_TX ADD CONSTRAINT FK_G_TX FOREIGN KEY (SESSION_ID) REFERENCES G_SESSION (ID);

SET TERM ^;
CREATE PROCEDURE "P'Typed" (A D_POS, B TYPE OF D_POS, C TYPE OF COLUMN TYPE.KEY, D TYPE OF "D'Name",
  E INTEGER NOT NULL, F "D'Name")
RETURNS (R D_POS, S TYPE OF "D'Name", T TYPE OF COLUMN TYPE.KEY)
AS
BEGIN
  R = A + B + C + E;
  S = D || F;
  T = C;
  SUSPEND;
END^
CREATE PROCEDURE "P'Defaults" (ID INTEGER, A INTEGER = 5, KEY VARCHAR(10) DEFAULT 'it''s', C D_SEVEN = 7,
  D TYPE OF "D'Name" DEFAULT 'Ж''ы', E TYPE OF COLUMN TYPE.KEY = -1,
  F VARCHAR(10) CHARACTER SET WIN1251 NOT NULL COLLATE PXW_CYRL = 'x', G D_POS DEFAULT 1, H INTEGER DEFAULT NULL,
  I TIMESTAMP = CURRENT_TIMESTAMP)
RETURNS (R VARCHAR(200))
AS
BEGIN
  R = ID || A || KEY || C || D || E || F || G || COALESCE(H, 0) || I;
  SUSPEND;
END^
SET TERM ;^

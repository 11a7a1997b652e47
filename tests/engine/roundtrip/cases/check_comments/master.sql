CREATE DOMAIN D_CHK AS INTEGER CHECK /* positive */ (VALUE > 0) /* after */;
CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B D_CHK,
  /* note */ CHECK (A > 0),
  CONSTRAINT C_INSIDE CHECK /* inside */ (B > 1) /* after */);
ALTER TABLE T ADD /* before */ CHECK (A < 1000);

% Reload script of the shop database (master)
SET OPTION "PUBLIC"."login_mode" = 'Standard'
go
CREATE TABLE "DBA"."customer" (
    "id" INTEGER NOT NULL DEFAULT AUTOINCREMENT,
    "name" CHAR(60) NOT NULL,
    "city" CHAR(40) NULL,
    "credit" NUMERIC(12,2) NULL DEFAULT 0,
    "created" TIMESTAMP NULL DEFAULT CURRENT TIMESTAMP,
    PRIMARY KEY ("id")
)
go
CREATE TABLE "DBA"."orders" (
    "id" INTEGER NOT NULL DEFAULT AUTOINCREMENT,
    "customer_id" INTEGER NOT NULL,
    "amount" NUMERIC(14,2) NOT NULL DEFAULT 0,
    "status" CHAR(10) NOT NULL DEFAULT 'new',
    PRIMARY KEY ("id")
)
go
CREATE TABLE "DBA"."audit" (
    "at" TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP,
    "what" LONG VARCHAR NULL
)
go
CREATE INDEX "ix_orders_status" ON "DBA"."orders" ("status" ASC)
go
ALTER TABLE "DBA"."orders" ADD FOREIGN KEY "fk_orders_customer" ("customer_id") REFERENCES "DBA"."customer" ("id")
go
CREATE VIEW "DBA"."big_orders" AS
SELECT o.id, o.amount, c.name
  FROM orders o JOIN customer c ON c.id = o.customer_id
 WHERE o.amount > 1000
go
CREATE PROCEDURE "DBA"."order_total" (IN "cust" INTEGER, OUT "total" NUMERIC(14,2))
BEGIN
    SELECT SUM(amount) INTO total FROM orders WHERE customer_id = cust;
END
go
CREATE TRIGGER "tr_orders_audit" AFTER INSERT, UPDATE ORDER 1 ON "DBA"."orders"
FOR EACH ROW
BEGIN
    INSERT INTO audit (what) VALUES ('order changed');
END
go
COMMENT ON TABLE "DBA"."customer" IS 'People who order'
go
COMMENT ON TABLE "DBA"."audit" IS 'What changed, and when'
go
COMMENT ON PROCEDURE "DBA"."order_total" IS 'A customer''s total'
go
COMMIT WORK
go

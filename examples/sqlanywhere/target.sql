% Reload script of the shop database (target)
SET OPTION "PUBLIC"."login_mode" = 'Standard'
go
CREATE TABLE "DBA"."customer" (
    "id" INTEGER NOT NULL DEFAULT AUTOINCREMENT,
    "name" CHAR(40) NOT NULL,
    "credit" NUMERIC(10,2) NULL DEFAULT 0,
    "created" TIMESTAMP NULL DEFAULT CURRENT TIMESTAMP,
    PRIMARY KEY ("id")
)
go
CREATE TABLE "DBA"."orders" (
    "id" INTEGER NOT NULL DEFAULT AUTOINCREMENT,
    "customer_id" INTEGER NOT NULL,
    "amount" NUMERIC(14,2) NOT NULL DEFAULT 0,
    "status" CHAR(10) NOT NULL DEFAULT 'open',
    PRIMARY KEY ("id")
)
go
CREATE VIEW "DBA"."big_orders" AS
SELECT o.id, o.amount
  FROM orders o
 WHERE o.amount > 1000
go
CREATE PROCEDURE "DBA"."order_total" (IN "cust" INTEGER, OUT "total" NUMERIC(14,2))
BEGIN
    SELECT SUM(amount) INTO total FROM orders WHERE customer_id = cust AND status <> 'void';
END
go
CREATE TRIGGER "tr_orders_audit" AFTER INSERT ORDER 1 ON "DBA"."orders"
FOR EACH ROW
BEGIN
    INSERT INTO audit (what) VALUES ('order added');
END
go
COMMIT WORK
go

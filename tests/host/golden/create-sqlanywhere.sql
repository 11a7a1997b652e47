




CREATE TABLE "DBA"."audit"("at" TIMESTAMP NOT NULL DEFAULT current timestamp,
"what" LONG VARCHAR NULL);
DESCRIBE TABLE "DBA"."audit"
'What changed, and when';

CREATE TABLE "DBA"."customer"("id" INTEGER NOT NULL DEFAULT autoincrement,
"name" CHAR(60) NOT NULL,
"city" CHAR(40) NULL,
"credit" NUMERIC(12,2) NULL DEFAULT 0,
"created" TIMESTAMP NULL DEFAULT current timestamp);
DESCRIBE TABLE "DBA"."customer"
'People who order';

CREATE TABLE "DBA"."orders"("id" INTEGER NOT NULL DEFAULT autoincrement,
"customer_id" INTEGER NOT NULL,
"amount" NUMERIC(14,2) NOT NULL DEFAULT 0,
"status" CHAR(10) NOT NULL DEFAULT 'new');

CREATE INDEX "ix_orders_status" ON "DBA"."orders"(status ASC);

ALTER TABLE "DBA"."customer" ADD PRIMARY KEY (id);

ALTER TABLE "DBA"."orders" ADD PRIMARY KEY (id);

/* "fk_orders_customer" */
ALTER TABLE "DBA"."orders" ADD CONSTRAINT "fk_orders_customer" FOREIGN KEY (customer_id) REFERENCES "DBA"."customer"(id);



CREATE VIEW "DBA"."big_orders"
 AS 

SELECT o.id, o.amount, c.name
  FROM orders o JOIN customer c ON c.id = o.customer_id
 WHERE o.amount > 1000;



CREATE PROCEDURE "DBA"."order_total"(In "cust" INTEGER,
Out "total" NUMERIC(14,2))

BEGIN
    SELECT SUM(amount) INTO total FROM orders WHERE customer_id = cust;
END
go

DESCRIBE PROCEDURE "DBA"."order_total"
'A customer''s total'
go


CREATE TRIGGER 
"DBA"."tr_orders_audit" AFTER INSERT, UPDATE ORDER 1 ON
"DBA"."orders"
FOR EACH ROW
BEGIN
    INSERT INTO audit (what) VALUES ('order changed');
END
go





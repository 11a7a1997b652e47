% Alter Field (Length): from 40 to 60...
ALTER TABLE "DBA"."customer" ADD "city" CHAR(40) NULL;

% Create Table...
CREATE TABLE "DBA"."audit"("at" TIMESTAMP NOT NULL DEFAULT current timestamp,
"what" LONG VARCHAR NULL);


COMMENT ON TABLE "DBA"."audit" IS 'What changed, and when';


% Alter View (Drop, Create)...
% Drop altered view: "DBA"."big_orders"
DROP VIEW "DBA"."big_orders";

% Create altered view: "DBA"."big_orders"
% Create view: "DBA"."big_orders" (ViwData.CreateDependDef)
CREATE VIEW "DBA"."big_orders"
 AS 

SELECT o.id, o.amount, c.name
  FROM orders o JOIN customer c ON c.id = o.customer_id
 WHERE o.amount > 1000
;


/* Create Index... */
CREATE INDEX "ix_orders_status" ON "DBA"."orders"(status ASC);


/* Create Foreign Key... */
ALTER TABLE "DBA"."orders" ADD CONSTRAINT "fk_orders_customer" FOREIGN KEY (customer_id) REFERENCES "DBA"."customer"(id);

% Alter Procedure...
% Alter ("DBA"."order_total")
ALTER PROCEDURE "DBA"."order_total"(In "cust" INTEGER,
Out "total" NUMERIC(14,2))

BEGIN
    SELECT SUM(amount) INTO total FROM orders WHERE customer_id = cust;
END
go

COMMENT ON PROCEDURE "DBA"."order_total" IS 'A customer''s total';


% Alter exist trigger...
ALTER TRIGGER "DBA"."tr_orders_audit"
FOR EACH ROW
BEGIN
    INSERT INTO audit (what) VALUES ('order changed');
END
go



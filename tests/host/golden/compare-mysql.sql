ALTER TABLE customer ADD city VARCHAR(40) DEFAULT NULL;

??? comment: Create Table...
CREATE TABLE audit(at DATETIME NOT NULL,
what TEXT);



/* Create Index... */
CREATE INDEX ix_orders_amount ON orders(amount);


/* Create Primary Key... */
ALTER TABLE customer ADD PRIMARY KEY (id);



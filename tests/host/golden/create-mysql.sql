




CREATE TABLE audit(at DATETIME NOT NULL,
what TEXT);

CREATE TABLE customer(id INTEGER UNSIGNED NOT NULL AUTO_INCREMENT,
name VARCHAR(60) NOT NULL,
city VARCHAR(40) DEFAULT NULL,
kind ENUM('private', 'business', 'it''s complicated') NOT NULL DEFAULT 'private');

CREATE TABLE orders(id INTEGER UNSIGNED NOT NULL AUTO_INCREMENT,
customer_id INTEGER UNSIGNED NOT NULL,
amount DECIMAL(14,2) NOT NULL DEFAULT 0,
status CHAR(10) NOT NULL DEFAULT 'new');

CREATE INDEX ix_orders_amount ON orders(amount);

ALTER TABLE customer ADD PRIMARY KEY (id);

ALTER TABLE orders ADD PRIMARY KEY (id);

ALTER TABLE orders ADD FOREIGN KEY (customer_id) REFERENCES customer(id);







-- Dump of the shop database (master)
/*!40101 SET NAMES utf8 */;
CREATE DATABASE shop;
USE shop;
DROP TABLE IF EXISTS customer;
CREATE TABLE customer (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT,
  name VARCHAR(60) NOT NULL,
  city VARCHAR(40) DEFAULT NULL,
  kind ENUM('private','business','it''s complicated') NOT NULL DEFAULT 'private',
  PRIMARY KEY (id)
);
CREATE TABLE orders (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT,
  customer_id INT UNSIGNED NOT NULL,
  amount DECIMAL(14,2) NOT NULL DEFAULT 0,
  status CHAR(10) NOT NULL DEFAULT 'new',
  PRIMARY KEY (id),
  KEY ix_status (status),
  FOREIGN KEY (customer_id) REFERENCES customer
);
CREATE TABLE audit (
  at DATETIME NOT NULL,
  what TEXT
);
CREATE INDEX ix_orders_amount ON orders (amount);
INSERT INTO customer VALUES (1, 'Anna', 'Riga', 'private');

-- Dump of the shop database (target)
CREATE TABLE customer (
  id INT NOT NULL,
  name VARCHAR(60) NOT NULL,
  kind ENUM('private','business') NOT NULL DEFAULT 'private'
);
CREATE TABLE orders (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT,
  customer_id INT UNSIGNED NOT NULL,
  amount DECIMAL(14,2) NOT NULL DEFAULT 0,
  status CHAR(10) NOT NULL DEFAULT 'new',
  PRIMARY KEY (id),
  FOREIGN KEY (customer_id) REFERENCES customer (id)
);

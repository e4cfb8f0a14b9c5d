create database shop with log;
create table items (id serial, name char(12), price decimal(8,2),
  added date, qty smallint);
insert into items (name, price, added, qty) values ('pen', 1.5, '03/01/2024', 10);
insert into items (name, price, added, qty) values ('notebook', 12.25, '03/02/2024', 3);
insert into items (name, price, added, qty) values ('ink', 4, '03/03/2024', -2);
update items set qty = 0 where qty < 0;
select * from items order by id;
delete from items where name = 'pen';
select name, price from items where price > 100;
select count(*) from items;
drop table items;

create database infodb with log;
create table region (country char(2), code smallint, name varchar(30,4) not null,
  primary key (country, code));
create table shop (
  shop_id serial,
  country char(2) not null,
  code smallint,
  label char(20) default 'new shop',
  opened date default today,
  owner_name char(8) default user,
  rating integer default 3,
  area decimal(8,2),
  stamp datetime year to second,
  check (rating between 1 and 5 and label != 'closed shop for all time, never to open again' and area >= 0),
  foreign key (country, code) references region on delete cascade);
create index shop_label on shop (label, opened desc, rating);
create unique cluster index shop_id_ix on shop (shop_id);
create view shop_v (shop_id, label) as select shop_id, label from shop;
create synonym shop_s1 for shop;
create synonym shop_s2 for shop_s1;
grant select, update on shop to public;
grant select (name, code) on region to clerk;
grant update (name) on region to clerk;
grant insert on region to clerk;
create trigger shop_upd update of rating on shop
  referencing old as o for each row (update shop set area = 0 where shop_id = o.shop_id);
create procedure shop_count(who integer) returning integer;
  define n integer;
  let n = who + 1;
  return n;
end procedure;
create table parted (id integer, part_key integer)
  fragment by expression part_key < 10 in dbs1, part_key >= 10 in dbs2;
insert into region values ('nl', 1, 'north');
insert into region values ('nl', 2, 'south');
insert into shop (country, code, label, rating) values ('nl', 1, 'corner', 4);
create database otherdb;
create table remote_t (r_id integer, r_text char(10));
database infodb;
create synonym far_t for otherdb@qvlocal:remote_t;

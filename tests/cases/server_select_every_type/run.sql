create database kinds;
create table every (c char(6), vc varchar(10), nc nchar(4), nvc nvarchar(8),
  si smallint, i integer, s serial, f float, sf smallfloat,
  d decimal(10,3), dbig decimal(32), m money(8,2), dt date,
  ts datetime year to second, iv interval day(3) to hour,
  b byte, tx text);
insert into every (c, vc, nc, nvc, si, i, s, f, sf, d, dbig, m, dt, ts, iv)
  values ('chr', 'varchar', 'nc', 'nvc', -12, 123456, 0, 2.5, 0.25, -1.125,
  12345678901234567890123456789012, 19.99, '12/31/1999',
  datetime (2024-01-15 10:30:45) year to second, interval (5 07) day(3) to hour);
insert into every (c) values (null);
select si, i, s, d, m, dt from every order by s;
select * from every order by s;

create database kinds with log;
create table every (c char(6), vc varchar(10), nc nchar(4), nvc nvarchar(8),
  si smallint, i integer, s serial, f float, sf smallfloat,
  d decimal(10,3), dbig decimal(32), m money(8,2), dt date,
  ts datetime year to second, iv interval day(3) to hour, b byte, tx text);
insert into every (c, vc, nc, nvc, si, i, s, f, sf, d, dbig, m, dt, ts, iv)
  values ('chr', 'var|char', 'nc', '', -12, 123456, 0, 2.5, 0.25, -1.125,
  12345678901234567890123456789012, 19.99, '12/31/1999',
  datetime (2024-01-15 10:30:45) year to second, interval (5 07) day(3) to hour);
insert into every (c, vc, nvc, si, f, d, dbig, m) values (null, 'a\b', 'x  ', 0, -0.001, 0, 0, -7);
insert into every (c, vc, nc, f, dbig) values ('      ', 'line
two', '\|,', 12345.5, -0.5);
insert into every (c, vc, nvc, i) values ('a,b', ' , ', ' \ ', -2147483647);
insert into every (s) values (0);
load from 'blobs.unl' insert into every;
unload to 'e.unl' select * from every where s >= 10 order by s;
create table copy (c char(6), vc varchar(10), nc nchar(4), nvc nvarchar(8),
  si smallint, i integer, s serial, f float, sf smallfloat,
  d decimal(10,3), dbig decimal(32), m money(8,2), dt date,
  ts datetime year to second, iv interval day(3) to hour, b byte, tx text);
create table comma (c char(6), vc varchar(10), nc nchar(4), nvc nvarchar(8),
  si smallint, i integer, s serial, f float, sf smallfloat,
  d decimal(10,3), dbig decimal(32), m money(8,2), dt date,
  ts datetime year to second, iv interval day(3) to hour, b byte, tx text);
unload to 'a.unl' select * from every order by s;
load from 'a.unl' insert into copy;
unload to 'b.unl' select * from copy order by s;
unload to 'c.unl' delimiter , select * from every order by s;
load from 'c.unl' delimiter ',' insert into comma;
unload to "d.unl" delimiter ',' select * from comma order by s;

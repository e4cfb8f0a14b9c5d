create database forms with log;
create table t (d date, dt datetime year to second);
insert into t values ('12/31/1999', '1999-12-31 23:59:58');

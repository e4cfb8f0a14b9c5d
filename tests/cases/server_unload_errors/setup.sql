create database u with log;
create table t (i integer, c char(8), v varchar(10));
insert into t values (1, "aéb", "xéy");
insert into t values (2, "é", "fine");
insert into t values (4, "7", "8");
insert into t values (3, "ok", "z");

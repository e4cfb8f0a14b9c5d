create database tf;
create table t (i integer, x text);
insert into t values (1, "a");

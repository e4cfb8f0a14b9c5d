create database strict with log mode ansi;
create table t (a integer);
commit work;
insert into t values (1);

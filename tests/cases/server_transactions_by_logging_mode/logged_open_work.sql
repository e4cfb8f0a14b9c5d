create database pending with log;
create table t (a integer);
begin work;
insert into t values (1);

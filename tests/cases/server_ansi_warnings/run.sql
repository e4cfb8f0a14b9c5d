create database a1 with log mode ansi;
create table t (a integer);
insert into t values (1);
select * from t;
commit work;

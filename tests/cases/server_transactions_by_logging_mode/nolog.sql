create database plain;
create table t (a integer);
begin work;
insert into t values (1);
commit work;
rollback work;
select * from t;

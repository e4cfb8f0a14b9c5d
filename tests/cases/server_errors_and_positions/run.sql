create database errs;
create table t (a integer);
insert into t values (1);
select a,
  nosuch
  from t;
select * from missing;
insert into t values ('x');
select a from t;

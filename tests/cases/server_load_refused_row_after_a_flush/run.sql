create database d;
create table t (a integer, b char(20));
create unique index ti on t (a);
load from 'rows.unl' insert into t;
select count(*) from t;

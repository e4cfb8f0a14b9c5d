create database full1;
create table t (a integer);
check table t;

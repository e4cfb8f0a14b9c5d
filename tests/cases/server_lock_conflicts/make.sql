create database rows with log;
create table t (n integer);

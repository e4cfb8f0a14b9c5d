create database rows with log;
create table t (c integer, n integer);

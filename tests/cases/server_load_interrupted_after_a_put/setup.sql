create database u with log;
create table t (a integer, b char(100));

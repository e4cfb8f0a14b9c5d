create database nolog;
create table t (a integer, b char(100));
create unique index ta on t (a);
create database logged with log;
create table t (a integer, b char(100));
create unique index ta on t (a);

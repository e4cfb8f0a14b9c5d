create database nolog;
create table t (a integer, b char(20));
create unique index ti on t (a);
create database logged with log;
create table t (a integer, b char(20));
create unique index ti on t (a);

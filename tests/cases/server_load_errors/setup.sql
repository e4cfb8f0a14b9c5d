create database errs with log;
create table t (i integer, c char(8), v varchar(10));
create table t2 (i integer, c char(8), v varchar(10));
create table tb (i integer, b byte);
create table n (i integer, v varchar(10));
create database nolog;
create table t3 (i integer, c char(8), v varchar(10));

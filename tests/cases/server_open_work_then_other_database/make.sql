create database one with log;
create table t (a integer);
create database two with log;
create table t (a integer);

create database big with log;
create table notes (i integer, tx text);

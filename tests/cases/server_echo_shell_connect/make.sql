create database club;
create table member (id integer, name char(8));
insert into member values (7, 'ada');

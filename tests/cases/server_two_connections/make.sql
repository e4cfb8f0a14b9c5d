create database here;
create table place (name char(10));
insert into place values ('here');
connect to '@qvother';
create database there;
create table place (name char(10));
insert into place values ('there');

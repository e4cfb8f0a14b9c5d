create database files1;
create table member (a integer);
check table member;
REPAIR TABLE member;
check table nosuch;
check member;
repair table;

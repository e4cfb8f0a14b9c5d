create database ansidb with log mode ansi;
create table "someone".elsewhere (e integer);
create table mine (m integer);

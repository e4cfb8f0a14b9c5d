create database big with log;
create table notes (i integer, tx text);
load from 'data.unl' insert into notes;
select i, length(tx) from notes order by i;
unload to 'out.unl' select * from notes order by i;

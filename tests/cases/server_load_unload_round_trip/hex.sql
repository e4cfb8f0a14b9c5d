database kinds;
create table hexcopy (c char(6), vc varchar(10), nc nchar(4), nvc nvarchar(8),
  si smallint, i integer, s serial, f float, sf smallfloat,
  d decimal(10,3), dbig decimal(32), m money(8,2), dt date,
  ts datetime year to second, iv interval day(3) to hour, b byte, tx text);
insert into every (c, vc) values ('	tab', 'bell');
unload to 'x.unl' delimiter '	' select * from every order by s;
load from 'x.unl' delimiter '	' insert into hexcopy;
unload to 'y.unl' delimiter '	' select * from hexcopy order by s;

create database cuts with log;
create table t (i int, a char(4), b nchar(4), c varchar(4), d nvarchar(4), e char(3));
insert into t values (1, 'abcé', 'abcé', 'abcé', 'abcé', 'a€€');
insert into t values (2, 'ab€', 'ééé', 'abé', '€x', 'abcd');
update t set a = 'xyzé', c = 'x€€' where i = 2;
select i, length(a), length(b), length(c), length(d), length(e) from t order by i;
unload to 'out.unl' select * from t order by i;

create database outs;
create table t (a integer, b char(5));
insert into t values (1, 'one');
insert into t values (2, 'two');
output to 'rows.out' without headings select * from t order by a;
output to pipe "cat >piped.out" select b from t where a = 2;
output to printer select a from t where a = 1;
output to 'never.out' insert into t values (3, 'x');
output to 'never.out' select nosuch from t;

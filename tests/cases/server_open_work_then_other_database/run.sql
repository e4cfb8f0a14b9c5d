database one;
begin work;
insert into t values (1);
database two;
insert into t values (2);
select count(*) from one:t;
connect to 'one';
begin work;
insert into t values (3);
{ the open work stops a switch, to the current connection too }
set connection 'one';
connect to 'two';
select a from t;
select count(*) from one:t;
{ work left open at the end is rolled back and fails the run }
begin work;
insert into t values (4);

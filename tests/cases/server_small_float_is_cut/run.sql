create database floats;
create table t (f float);
insert into t values (-0.000123456789);
insert into t values (0.0123456789019);
insert into t values (0.987654321098765);
select f from t;

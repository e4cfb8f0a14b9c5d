database rows;
insert into t values (2);
set lock mode to wait 1;
insert into t values (2);
select count(*) from t;

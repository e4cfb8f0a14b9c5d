database rows;
insert into t values (2);
select n from t order by n;

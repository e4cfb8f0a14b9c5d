database nolog;
select count(*), count(distinct a), max(a) from t;
database logged;
select count(*), count(distinct a), max(a) from t;

database u;
select count(*), max(a) from t;

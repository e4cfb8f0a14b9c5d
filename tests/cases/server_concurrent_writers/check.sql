database rows;
select count(*) from t;
select c, count(*), min(n), max(n) from t group by c order by c;

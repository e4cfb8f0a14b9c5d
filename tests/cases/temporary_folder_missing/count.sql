database tf;
select count(*) from t;

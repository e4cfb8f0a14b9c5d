database errs;
select count(*) from t2;

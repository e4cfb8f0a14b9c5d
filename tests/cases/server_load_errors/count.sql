database errs;
select count(*) from t2;
database nolog;
select count(*) from t3;

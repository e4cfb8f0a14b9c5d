database errs;
load from 'bad5.unl' insert into t2;
select count(*) from t2;

database tf;
unload to 'u.unl' select * from t;
load from 't.unl' insert into t;

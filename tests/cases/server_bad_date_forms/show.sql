select * from t;
unload to 't.unl' select * from t;

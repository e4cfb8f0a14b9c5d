database u;
unload to 'prepare.unl' select * from nosuch;
unload to 'open.unl' select * from t where i = 'x';
unload to 'fetch.unl' select 1 + v from t where i >= 3;

database u;
unload to 'chars.unl' select * from t where i < 4 order by i;

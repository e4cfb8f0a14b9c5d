database nolog;
load from 'rows.unl' insert into t;

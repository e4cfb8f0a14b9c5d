database logged;
load from 'rows.unl' insert into t;

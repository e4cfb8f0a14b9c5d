database nolog;
load from 'bad5.unl' insert into t3;

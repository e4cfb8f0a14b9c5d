load from 'f' insert into t;

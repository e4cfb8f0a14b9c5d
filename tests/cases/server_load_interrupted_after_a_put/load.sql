database u;
load from 'rows.fifo' insert into t;

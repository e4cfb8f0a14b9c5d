database big;
load from 'data.fifo' insert into notes;

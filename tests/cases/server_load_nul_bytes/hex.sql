database nuls;
load from 'hex.unl' insert into c;
select count(*) from c;

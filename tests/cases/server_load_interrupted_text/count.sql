database big;
select count(*) from notes;

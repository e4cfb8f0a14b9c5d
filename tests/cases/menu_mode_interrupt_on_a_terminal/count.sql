database u;
select count(*), max(i) from big;

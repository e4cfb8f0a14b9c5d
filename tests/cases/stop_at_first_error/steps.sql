select bad;
select 2;

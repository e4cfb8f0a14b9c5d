select 1;
{ no end

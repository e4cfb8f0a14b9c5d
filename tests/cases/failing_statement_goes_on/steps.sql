select 1;

select a,
  bad from t;
select 3;

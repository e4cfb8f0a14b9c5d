{ The parts of the demo database "qvdemo" that the server stand-in does not
  run yet: a trigger and a procedure. Run this file on qvdemo once it does:
    dalvq qvdemo qvdemo_pending }
create trigger loan_returned update of returned on loan
  referencing new as n for each row
  (update copy set shelf = shelf where copy_id = n.copy_id);

create procedure open_loan_count(who integer) returning integer;
  define n integer;
  select count(*) into n from loan where member_id = who and returned is null;
  return n;
end procedure;

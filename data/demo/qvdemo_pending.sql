{ The parts of the demo database "qvdemo" that the server stand-in does not
  run yet: an index, a view, a synonym, grants, a trigger and a procedure.
  Run this file on qvdemo once it does:  dalvq qvdemo qvdemo_pending.sql }
create index loan_due on loan (due);
create view open_loans (loan_id, title, name, due) as
  select l.loan_id, b.title, m.name, l.due
    from loan l, copy c, book b, member m
   where l.copy_id = c.copy_id and c.isbn = b.isbn and l.member_id = m.member_id
     and l.returned is null;
create synonym books for book;
grant select on book to public;
grant select, insert, update on loan to public;

create trigger loan_returned update of returned on loan
  referencing new as n for each row
  (update copy set shelf = shelf where copy_id = n.copy_id);

create procedure open_loan_count(who integer) returning integer;
  define n integer;
  select count(*) into n from loan where member_id = who and returned is null;
  return n;
end procedure;

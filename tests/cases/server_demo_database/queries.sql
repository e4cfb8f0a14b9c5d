select b.title, c.shelf from copy c, book b where c.isbn = b.isbn order by c.copy_id;
select m.name, l.due, l.fine from loan l, member m
  where l.member_id = m.member_id and l.returned is null order by l.due;
select * from sampler;
select * from open_loans order by due;
select count(*) from books;

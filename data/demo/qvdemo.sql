{ The demo database of "make run": a small lending library. }
create database qvdemo with log;

create table member (
  member_id serial not null,
  name varchar(40) not null,
  email varchar(60),
  joined date default today,
  status char(1) default 'A' check (status in ('A', 'S', 'X')),
  primary key (member_id)
);

create table book (
  isbn char(13) not null,
  title varchar(80) not null,
  author varchar(60),
  published smallint,
  price money(8,2),
  primary key (isbn)
);

create table copy (
  copy_id serial not null,
  isbn char(13) not null references book (isbn),
  shelf char(6),
  acquired date,
  primary key (copy_id)
);

create table loan (
  loan_id serial not null,
  copy_id integer not null references copy (copy_id),
  member_id integer not null references member (member_id),
  lent datetime year to minute,
  due date,
  returned date,
  fine decimal(6,2) default 0,
  primary key (loan_id)
);

{ One column of every type. }
create table sampler (
  c char(10), vc varchar(20), nc nchar(6), nvc nvarchar(12),
  si smallint, i integer, s serial, f float, sf smallfloat,
  d decimal(12,4), m money(10,2), dt date,
  ts datetime year to second, iv interval day(3) to minute,
  b byte, t text
);

create index loan_due on loan (due);
create view open_loans (loan_id, title, name, due) as
  select l.loan_id, b.title, m.name, l.due
    from loan l, copy c, book b, member m
   where l.copy_id = c.copy_id and c.isbn = b.isbn and l.member_id = m.member_id
     and l.returned is null;
create synonym books for book;
grant select on book to public;
grant select, insert, update on loan to public;

insert into member (name, email, joined) values ('Ilse Varga', 'ilse@example.org', '01/15/2023');
insert into member (name, email, joined) values ('Tomas Ekberg', 'tomas@example.org', '03/02/2023');
insert into member (name, email, joined, status) values ('Noor Haddad', null, '11/20/2024', 'S');

insert into book values ('9780000000017', 'The Quiet Harbour', 'M. Lindqvist', 1998, 18.50);
insert into book values ('9780000000024', 'Salt and Iron', 'P. Okafor', 2011, 24.00);
insert into book values ('9780000000031', 'A Field Guide to Mosses', 'R. Castell', 2005, 31.75);
insert into book values ('9780000000048', 'Night Trains', 'A. Moreau', 2019, 15.20);

insert into copy (isbn, shelf, acquired) values ('9780000000017', 'A-01', '02/01/2020');
insert into copy (isbn, shelf, acquired) values ('9780000000017', 'A-01', '06/11/2022');
insert into copy (isbn, shelf, acquired) values ('9780000000024', 'B-04', '09/30/2021');
insert into copy (isbn, shelf, acquired) values ('9780000000031', 'C-12', '04/18/2019');
insert into copy (isbn, shelf, acquired) values ('9780000000048', 'A-07', '10/05/2023');

insert into loan (copy_id, member_id, lent, due, returned)
  values (1, 1, datetime (2025-03-01 10:15) year to minute, '03/22/2025', '03/20/2025');
insert into loan (copy_id, member_id, lent, due)
  values (3, 2, datetime (2025-04-07 16:40) year to minute, '04/28/2025');
insert into loan (copy_id, member_id, lent, due, fine)
  values (5, 1, datetime (2025-04-10 09:05) year to minute, '05/01/2025', 1.50);

insert into sampler (c, vc, nc, nvc, si, i, f, sf, d, m, dt, ts, iv)
  values ('char', 'varchar', 'nchar', 'nvarchar', -7, 42, 3.25, 0.5, 1234.5678, 9.99,
          '12/31/2024', datetime (2024-12-31 23:59:58) year to second,
          interval (12 06:30) day(3) to minute);

create trigger loan_fine update of fine on loan
  referencing old as o for each row (update member set status = 'S' where member_id = o.member_id);
create table parted (id integer, part_key integer)
  fragment by expression part_key < 10 in dbs1, part_key >= 10 in dbs2;

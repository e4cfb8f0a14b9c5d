create database kinds with log;
create table n (i integer, si smallint, d decimal(10,2), f decimal(8), m money(12,2), dt date);
insert into n values (0, 0, 0, 0, 0, '01/01/0001');
insert into n values (-2147483647, -32767, -99999999.99, -12345678, -0.01, '12/31/9999');
insert into n values (2147483647, 32767, 99999999.99, 0.00000001, 1234567.895, '02/29/2000');
insert into n values (-1, 1, -0.005, -1.5e10, -99.995, '03/01/1900');
insert into n values (null, null, null, null, null, null);
insert into n values (7, -7, 0.125, 2.5, 0.5, '12/31/1999');

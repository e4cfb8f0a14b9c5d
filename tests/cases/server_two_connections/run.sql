connect to 'here@qvlocal';
select name from place;
{ CONNECT replaces the current connection }
connect to 'there@qvother';
select name from place;
set connection 'here@qvlocal';
set connection 'there@qvother';
select name from place;
disconnect 'there@qvother';
select name from place;
connect to 'here@qvlocal';
select name from place;
disconnect all;

!echo the shell line ran
connect to 'club@qvlocal';
select * from member;
disconnect current;
connect to default user 'x';
connect to 'club@qvlocal' as c2;
connect to 'club@qvlocal' user 'someone' using 'secret';

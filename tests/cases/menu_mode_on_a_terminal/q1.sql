select name from member order by name;

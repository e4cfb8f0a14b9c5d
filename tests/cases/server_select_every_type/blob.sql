select c, b, tx from every order by s;

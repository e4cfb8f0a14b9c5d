select avg(m) from p;

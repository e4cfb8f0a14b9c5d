database big;
select n1.a, n2.a, n3.a, n4.a, n5.a, n6.a from n n1, n n2, n n3, n n4, n n5, n n6;

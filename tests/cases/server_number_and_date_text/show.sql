select * from n;
unload to 'n.unl' select * from n;

info columns for mine;
info columns for elsewhere;
info status for elsewhere;
info columns for someone.elsewhere;
info columns for nowhere;

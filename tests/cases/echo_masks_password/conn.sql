connect to 'db@qvlocal' user 'joe' using 'secret';

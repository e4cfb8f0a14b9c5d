cat >printed.out

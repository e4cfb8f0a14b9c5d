info tables;
info columns for member;
info columns for sampler;
info indexes for loan;
info access for book;
info references for loan;
info status for open_loans;
info columns for books;
info status for books;

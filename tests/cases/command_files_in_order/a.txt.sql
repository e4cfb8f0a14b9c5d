info tables;

// Internals of the exported registry interface shared between its files.
#pragma once

#include <string>

// The date-order text ("/M/D/Y" form) of a short date format such as
// "M/d/yyyy" and the date separator; "" when the format has no clear order.
std::string qvrn_date_order(const std::string& short_date, const std::string& separator);
// A C library date format ("%m/%d/%y") written as a short date format.
std::string qvrn_short_date_from_c_format(const char* format);

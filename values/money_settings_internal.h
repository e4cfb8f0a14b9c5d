// The thread's money record itself (for the seam and the tests).
#pragma once

#include "values/values.h"

money_format& money_thread_record();

// The layer's sleep, on the platform's clock.
#include "netassoc/osl.h"
#include "platform/platform.h"

void osl_sleep(int seconds) { pw_clock()->sleep_ms(static_cast<int64_t>(seconds) * 1000); }

// Test control of the locale start-up.
#pragma once

// Makes locale_ensure_init report code (0: ready) without starting, until
// locale_startup_reset.
void locale_seam_force_status(int code);

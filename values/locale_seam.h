// Test control of the locale start-up.
#pragma once

// Makes locale_ensure_init report code (0: ready) without starting, until
// locale_startup_reset.
void locale_seam_force_status(int code);
// Counts mode 1 as started without loading anything (tests of other parts
// whose fixtures have no locale files).
void locale_seam_mark_started();

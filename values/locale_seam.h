// Test control of the locale start-up.
#pragma once

// Makes locale_ensure_init report code without starting (0: start normally).
void locale_seam_force_status(int code);
// Counts mode 1 as started without loading anything (tests of other parts
// whose fixtures have no locale files).
void locale_seam_mark_started();

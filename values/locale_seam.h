// Test control of the locale start-up stand-in.
#pragma once

// Makes locale_ensure_init report code (0: success).
void locale_seam_force_status(int code);

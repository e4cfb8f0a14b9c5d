// Where the value settings of a thread come from, and the thread's settings
// that are read again when it changes.
#pragma once

// The value of a setting: the thread's own when it was given some
// (values_thread_environment), else the environment's.
const char* value_setting(const char* name);
// A format setting (ZM_DATE, ZM_DATETIME) as value_setting, but an empty one
// counts as unset: it would give every value the empty text, which reads
// back as a null.
const char* value_format_setting(const char* name);

// Each drops the calling thread's settings it caches; given tells the date
// format whether the thread reads its own.
void money_settings_forget();
void date_thread_forget();
void date_thread_format_forget(bool given);
void date_width_forget();

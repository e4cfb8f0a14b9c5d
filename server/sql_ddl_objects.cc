// CREATE and DROP of indexes, views and synonyms.
#include "server/sql_translate.h"

bool qvs_tr_create_more(qvs_tr* t) { return qvs_tr_syntax(t); }

bool qvs_tr_drop_more(qvs_tr* t) { return qvs_tr_syntax(t); }

#include "sqltool/pending_services.h"
#include "sqltool/sqltool.h"

int main(int argc, char** argv) { tool_exit(tool_main(argc, argv)); }

/*
 * Runs the tool on its arguments and passes the result to os_exit.
 */
#include "oslib/oslib.h"
#include "sqltool/sqltool.h"

int main(int argc, char** argv) { os_exit(tool_main(argc, argv)); }

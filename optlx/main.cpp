/*
 * Runs the command line on the library-backed client; optlx_main's result becomes the exit status.
 */
#include "optlx.h"

int main(int argc, char** argv) { return optlx_main(argc, argv, ok_acsapi_client()); }

/*
 * Passes the command line to tlx_main and returns its result.
 */
#include "app.h"

int main(int argc, char** argv) { return tlx_main(argc, argv); }

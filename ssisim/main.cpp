/*
 * Hands the command line to run_main and returns its result.
 */
#include "ssisim.h"

int main(int argc, char** argv) { return ssisim::run_main(argc, argv); }

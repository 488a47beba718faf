// The command line of tlx: global options, the subcommand groups, and the
// mapping of every outcome onto the exit status.
#ifndef TOLMA_TLX_APP_H
#define TOLMA_TLX_APP_H

// Parses the command line, runs the chosen subcommand and returns the exit
// status (see exit_status.h).
int tlx_main(int argc, char** argv);

#endif

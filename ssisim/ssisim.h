// The program's entry: option parsing, start-up and the event loop.
#ifndef SSISIM_SSISIM_H
#define SSISIM_SSISIM_H

namespace ssisim {

// Its exit status: 0 after a stop by SIGTERM or SIGINT (or --help,
// --version), 1 when it cannot start, 2 for a wrong command line, and
// EXIT_RECORDS_INCOMPLETE after a stop when the trace, the capture file or
// the event log could not be written in full.
constexpr int EXIT_RECORDS_INCOMPLETE = 3;

int run_main(int argc, char** argv);

}  // namespace ssisim

#endif

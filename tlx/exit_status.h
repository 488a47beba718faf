// Exit statuses of tlx, the same for every subcommand but the changer
// contracts, which follow their callers' conventions.
#ifndef TOLMA_TLX_EXIT_STATUS_H
#define TOLMA_TLX_EXIT_STATUS_H

enum ExitStatus : int {
  EXIT_OK = 0,         // the server did what was asked, or answered the query
  EXIT_REFUSED = 1,    // the server answered with a status other than success
  EXIT_USAGE = 2,      // usage or configuration error; nothing was sent
  EXIT_NO_ANSWER = 3,  // the gateway did not answer in time, or the answer did not fit the request
};

#endif

// Response bodies of the trace decoder.
#ifndef TOLMA_PKTLENS_TD_DECODE_RESP_H
#define TOLMA_PKTLENS_TD_DECODE_RESP_H

#include <cstdint>

#include "defs.h"

// Prints the body of a response packet (intermediate or final) of the given
// packet version and command. The return value is informational only.
int td_decode_resp(int32_t version, COMMAND command);

#endif

// One poll of the server for tlx exporter, in a child process of its own:
// the client library may wait far longer than a poll may take for a server
// that went away (it retries, and reports each failure to the event
// logger), and the watchdog that bounds it ends the whole process. The
// child asks, writes the library's metric text into a pipe and ends; the
// watchdog ends it when its time is up, and the parent kills it should it
// outlast even that.
#ifndef TOLMA_TLX_EXPORTER_POLL_H
#define TOLMA_TLX_EXPORTER_POLL_H

#include <string>

#include "context.h"

// Polls the server within about `timeout` seconds per query. True with the
// library's metric text in `text`, else false with why in `reason`.
bool poll_library(Context& ctx, double timeout, std::string& text, std::string& reason);

#endif

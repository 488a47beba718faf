// acs_response of the client library with the wait and the socket read
// replaced by a copy of a prepared message (response_shim.cpp).
#ifndef TOLMA_BENCH_RESPONSE_SHIM_H
#define TOLMA_BENCH_RESPONSE_SHIM_H

#include <cstdint>

#include "acsapi_response.h"
#include "defs.h"

namespace bench_response {

// The message the next call of respond() reads, with its IPC header;
// `byte_count` bytes at `message` stay valid while it is in use.
void set_message(const uint8_t* message, int byte_count);

// acs_response on the prepared message: conversion up to version 4,
// classification and unpacking into `buffer` (4096 bytes).
STATUS respond(SEQ_NO* seq_nmbr, REQ_ID* req_id, ACS_RESPONSE_TYPE* type, void* buffer);

}  // namespace bench_response

#endif

/* Every public header, compiled as C (C99 by the build): a C program can
 * include the client API and sees the records at the sizes the wire gives. */
#include "acs_query.h"
#include "acs_responses.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "be.h"
#include "cl_names.h"
#include "defs.h"
#include "identifier.h"
#include "ipc_header.h"
#include "message_header.h"

TOLMA_STATIC_ASSERT(sizeof(STATUS) == 4 && sizeof(ACS_RESPONSE_TYPE) == 4 && sizeof(CAP_MODE) == 4);
TOLMA_STATIC_ASSERT(sizeof(REQUEST_HEADER) == 224 && sizeof(QUERY_DRV_RESPONSE) <= ACS_RESPONSE_BUFFER_SIZE);

/* A C caller reads a big-endian field through its bytes. */
uint16_t public_headers_drive_count(const QUERY_DRV_RESPONSE* record) { return load_be16(record->count.bytes); }

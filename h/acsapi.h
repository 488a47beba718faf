// The client API: what an application includes to talk to the library
// server through the SSI.
#ifndef TOLMA_ACSAPI_H
#define TOLMA_ACSAPI_H

#include "cl_names.h"
#include "defs.h"
#include "identifier.h"
#include "message_header.h"

#include "acsapi_response.h"

#endif

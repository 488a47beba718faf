// Client API, response side: reading and classifying responses and the
// result records they are delivered in.
#ifndef TOLMA_ACSAPI_RESPONSE_H
#define TOLMA_ACSAPI_RESPONSE_H

#endif

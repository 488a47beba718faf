// The one place where the library's results become response records: each
// result of results.h is written into the version 4 body of its
// command (h/acs_responses.h, h/acs_query.h) and split into as many
// responses as its list needs, the last one final.
#ifndef SSISIM_LIBRARY_ENCODER_H
#define SSISIM_LIBRARY_ENCODER_H

#include "library/results.h"
#include "protocol/profile.h"

namespace ssisim::library {

void encode(const Request& r, const MountResult& result, ResponseList& out);
void encode(const Request& r, const ScratchMountResult& result, ResponseList& out);
void encode(const Request& r, const CapResult& result, ResponseList& out);
void encode(const Request& r, const LockResult& result, ResponseList& out);
void encode(const Request& r, const QueryLockResult& result, ResponseList& out);
void encode(const Request& r, const SetScratchResult& result, ResponseList& out);
void encode(const Request& r, const SetCleanResult& result, ResponseList& out);
void encode(const Request& r, const DefinePoolResult& result, ResponseList& out);
void encode(const Request& r, const DeletePoolResult& result, ResponseList& out);
void encode(const Request& r, const SetCapResult& result, ResponseList& out);
void encode(const Request& r, const VaryResult& result, ResponseList& out);
void encode(const Request& r, const StatusResult& result, ResponseList& out);
void encode(const Request& r, const CancelResult& result, ResponseList& out);
void encode(const Request& r, const AuditResult& result, ResponseList& out);
void encode(const Request& r, const QueryResult& result, ResponseList& out);

// The final response of a lock request, also of one that waited.
Response lock_response(const Request& r, const LockResult& result);

}  // namespace ssisim::library

#endif

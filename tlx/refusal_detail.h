// What made the server refuse a mount, found out after the refusal from
// the drive, lock and media queries: a status alone does not say that an
// empty drive is locked, or which two types do not go together.
#ifndef TOLMA_TLX_REFUSAL_DETAIL_H
#define TOLMA_TLX_REFUSAL_DETAIL_H

#include <string>

#include "acsapi.h"
#include "context.h"

// An empty string when there is nothing to add (or the queries fail).
std::string mount_refusal_detail(const Context& ctx, STATUS status, const VOLID& vol, const DRIVEID& drive);

#endif

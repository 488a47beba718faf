// The simple answerer: an acknowledgement and a final STATUS_SUCCESS
// response with a minimal body (the request's identifiers echoed where the
// body has room for them, every element status STATUS_SUCCESS).
#ifndef SSISIM_CHECK_DEFAULT_PROFILE_H
#define SSISIM_CHECK_DEFAULT_PROFILE_H

#include <memory>

#include "protocol/profile.h"

namespace ssisim {

std::unique_ptr<Profile> make_default_profile();

}  // namespace ssisim

#endif

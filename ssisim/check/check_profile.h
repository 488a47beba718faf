// The prepared test server: every request of the test driver is answered
// with the values its check mode expects (request id 1 in every
// acknowledgement, the statuses, identifiers, counts, states, lock
// information and media tables the driver compares against).
#ifndef SSISIM_CHECK_CHECK_PROFILE_H
#define SSISIM_CHECK_CHECK_PROFILE_H

#include <memory>

#include "protocol/profile.h"

namespace ssisim {

std::unique_ptr<Profile> make_check_profile();

// The answers of the check profile to one request, acknowledgement first,
// final last (the profile's answer, usable without a Profile object).
void check_profile_answer(const Request& request, ResponseList& responses);

}  // namespace ssisim

#endif

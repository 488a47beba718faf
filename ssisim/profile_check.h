// The prepared test server: the answers the test driver's check mode expects.
#ifndef SSISIM_PROFILE_CHECK_H
#define SSISIM_PROFILE_CHECK_H

#include <memory>

#include "profile.h"

namespace ssisim {

std::unique_ptr<Profile> make_check_profile();

}  // namespace ssisim

#endif

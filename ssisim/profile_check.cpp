// The prepared test server. Until its own answers are written it behaves like
// the default profile.
#include "profile_check.h"

namespace ssisim {

namespace {

class CheckProfile final : public Profile {
 public:
  CheckProfile() : fallback_(make_default_profile()) {}
  const char* name() const override { return "check"; }
  void answer(const Request& request, ResponseList& responses) override { fallback_->answer(request, responses); }

 private:
  std::unique_ptr<Profile> fallback_;
};

}  // namespace

std::unique_ptr<Profile> make_check_profile() { return std::make_unique<CheckProfile>(); }

}  // namespace ssisim

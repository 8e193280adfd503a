#include "platform/PrivacySettings.h"

namespace volmira::platform {

namespace {

class SystemPrivacySettings final : public PrivacySettings {
 public:
  bool fullDiskAccessApplies() override {
#if defined(__APPLE__)
    return true;
#else
    return false;
#endif
  }
};

}  // namespace

std::shared_ptr<PrivacySettings> makeSystemPrivacySettings() { return std::make_shared<SystemPrivacySettings>(); }

}  // namespace volmira::platform

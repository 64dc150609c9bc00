#include "app/DocController.h"

namespace corvane {

DocController::DocController(Controls& controls, Platform& platform, PreferenceStore& preferences,
                             ServerSettings& settings)
    : controls_(controls),
      platform_(platform),
      preferences_(preferences),
      settings_(settings),
      documents_(controls, platform, settings, preferences) {}

}  // namespace corvane

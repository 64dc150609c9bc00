#include "app/CorvaneApp.h"

namespace corvane {

CorvaneApp::CorvaneApp(Platform& platform, Clock& clock, PreferenceStore& preferences)
    : platform_(platform),
      clock_(clock),
      preferences_(preferences),
      controls_([&platform](std::function<void()> fn) { platform.postToMain(std::move(fn)); }),
      settings_(controls_),
      mainController_(controls_, platform_),
      docController_(controls_, platform_, preferences_, settings_) {
    settings_.applyDefaults();
    controls_.setTitle(outlet::mainWindow, std::string(mainWindowTitle));
    // The first snapshot: what the window starts with counts as unchanged.
    docController_.documents().setDocumentCurrentState();
}

}  // namespace corvane

/*
 * Sets an environment variable for Qt on construction and unsets it on destruction, but only if
 * this object set it, so a user's own value survives.
 */
#include "frontends/qt/WindowSystem.h"

#include <QByteArray>
#include <QtGlobal>

namespace corvane::ui {

namespace {
constexpr const char* kQtSwitch = "QT_XCB_NO_MITSHM";
}

WindowSystemSetup::WindowSystemSetup() {
    if (qEnvironmentVariableIsSet(kQtSwitch)) return;
    if (qgetenv("CORVANE_X11_SHARED_MEMORY") == "1") return;
    set_ = qputenv(kQtSwitch, "1");
}

WindowSystemSetup::~WindowSystemSetup() {
    if (set_) qunsetenv(kQtSwitch);
}

}  // namespace corvane::ui

// Entry point of the desktop program.
#include <QApplication>

#include "app/CorvaneApp.h"
#include "app/PreferenceStore.h"
#include "common/Clock.h"
#include "ui/DesktopFrontEnd.h"
#include "ui/QtPlatform.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setDesktopFileName(QStringLiteral("corvane"));

    corvane::PlistPreferenceStore preferences(corvane::defaultPreferencesPath());
    corvane::ui::QtPlatform platform(preferences);
    corvane::RealClock clock;
    corvane::CorvaneApp app(platform, clock, preferences);
    corvane::ui::DesktopFrontEnd frontEnd(app);
    frontEnd.mainWindow().show();
    return QApplication::exec();
}

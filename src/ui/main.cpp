// Entry point of the desktop program.
#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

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

    // A document named on the command line is the system's request to open it; start-up
    // loads it.
    corvane::DocumentCommands& documents = app.docController().documents();
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1Char('-'))) continue;
        documents.applicationOpenFile(QFileInfo(arguments[i]).absoluteFilePath().toStdString());
        break;
    }
    frontEnd.mainWindow().show();
    corvane::AppShell& shell = frontEnd.shell();
    // Start-up runs once the event loop runs, so its alerts have a window to sit on.
    QTimer::singleShot(0, &application, [&shell] { shell.applicationDidFinishLaunching(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&shell] { shell.applicationWillTerminate(); });
    return QApplication::exec();
}

// Measures the desktop program's start-up: the same construction as its entry point, up
// to the main window shown and the event loop's first turn, then prints the milliseconds
// taken and ends. No start-up tasks (update check, game-folder check) run.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/MainWindow.h"
#include "frontends/qt/QtPlatform.h"

int main(int argc, char* argv[]) {
    const auto start = std::chrono::steady_clock::now();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    corvane::MemoryPreferenceStore preferences;
    corvane::ui::QtPlatform platform(preferences);
    corvane::RealClock clock;
    corvane::CorvaneApp app(platform, clock, preferences);
    corvane::ui::DesktopFrontEnd frontEnd(app);
    frontEnd.mainWindow().show();
    QTimer::singleShot(0, &application, [start, &frontEnd] {
        const auto taken = std::chrono::steady_clock::now() - start;
        std::printf("shown_ms %.2f visible %d\n",
                    std::chrono::duration<double, std::milli>(taken).count(),
                    frontEnd.mainWindow().isVisible() ? 1 : 0);
        // Ends here: an orderly quit would ask about the unsaved new document.
        std::fflush(stdout);
        std::_Exit(0);
    });
    return QApplication::exec();
}

// Measures the desktop program's start-up as a whole process: the same construction as
// its entry point, up to the main window exposed on the screen, then prints the moment of
// that exposure on the monotonic clock (which the harness that started the process
// compares with the moment before its exec) and the milliseconds since main(), and ends.
//
//   DesktopStartupProbe              no start-up tasks (update check, game-folder check) run
//   DesktopStartupProbe GAME         start-up as the program runs it, without the update
//                                    check, over the game folder GAME (its folder check and
//                                    map discovery included)
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/AppShell.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/MainWindow.h"
#include "frontends/qt/QtPlatform.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Reports the first expose of the window it watches, then ends the process.
class ExposeProbe final : public QObject {
  public:
    explicit ExposeProbe(SteadyClock::time_point mainStarted) : mainStarted_(mainStarted) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            const auto now = SteadyClock::now();
            // After this expose is handled, so the window has drawn its first frame.
            QTimer::singleShot(0, [this, now] {
                const auto sinceEpoch = now.time_since_epoch();
                std::printf(
                    "exposed_ns %lld main_ms %.2f\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count()),
                    std::chrono::duration<double, std::milli>(now - mainStarted_).count());
                // Ends here: an orderly quit would ask about the unsaved new document.
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

  private:
    SteadyClock::time_point mainStarted_;
};

}  // namespace

int main(int argc, char* argv[]) {
    const auto start = SteadyClock::now();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    corvane::MemoryPreferenceStore preferences;
    corvane::ui::QtPlatform platform(preferences);
    corvane::RealClock clock;
    corvane::CorvaneApp app(platform, clock, preferences);
    corvane::ui::DesktopFrontEnd frontEnd(app);
    ExposeProbe probe(start);
    // The native window exists once the widget is created; watch it before it is shown.
    frontEnd.mainWindow().winId();
    frontEnd.mainWindow().windowHandle()->installEventFilter(&probe);
    frontEnd.mainWindow().show();
    if (argc > 1) {
        // As the program's entry point starts it: once the event loop runs.
        corvane::StartUpOptions options;
        options.runUpdateCheck = false;
        options.gameFolder = std::string(argv[1]);
        corvane::AppShell& shell = frontEnd.shell();
        QTimer::singleShot(0, &application,
                           [&shell, options] { shell.applicationDidFinishLaunching(options); });
    }
    // A window that is never exposed (no screen) must not hang the benchmark.
    QTimer::singleShot(20000, [] {
        std::fputs("the main window was never exposed\n", stderr);
        std::_Exit(1);
    });
    return QApplication::exec();
}

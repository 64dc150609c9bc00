// Takes the README's pictures: opens the demo document in the real windows, shows the
// Preferences panel and the About box, launches the demo server and waits for its players,
// then attaches to a headless run of the service document, and saves each window as a PNG.
// Run by scripts/screenshots under Xvfb.
//
//   corvane-screenshots DEMO_DOCUMENT OUTPUT_FOLDER [HEADLESS SERVICE_DOCUMENT GAME_FOLDER]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <cstdio>
#include <functional>

#include "AnsweringQtPlatform.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"

namespace {

// The condition is checked before the clock, so one that already holds returns at once, and one
// that comes true just as the time runs out still gets a last check. Handling events between
// checks keeps timers, sockets and repaints going, because the windows live on this same thread.
// The short sleep stops the loop from spinning when no events are pending.
bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// The condition cannot hold, so this runs the event loop for a little over 400 ms of real time,
// letting windows lay out and paint before they are grabbed. The false result is expected and
// dropped.
void settle() {
    waitUntil([] { return false; }, 400);
}

// The first top-level widget with this object name, or null when there is none; save() turns the
// null into a reported failure.
QWidget* window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name)) return w;
    }
    return nullptr;
}

// Renders the widget itself rather than copying the screen. The file type follows from the path's
// suffix, and the folder has to exist already, since QPixmap::save() makes none.
bool save(QWidget* w, const QString& path) {
    if (!w || !w->grab().save(path)) {
        std::fprintf(stderr, "corvane-screenshots: could not save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A headless run of the service document, the attach dialog listing it, and the management
// window attached to it.
bool attachPictures(corvane::CorvaneApp& app, corvane::ui::DesktopFrontEnd& frontEnd,
                    const QDir& out, char* argv[]) {
    // Needs all five arguments, which main checks through argc == 6. Failures after this point
    // clear ok but let the remaining steps run, so the detach and the shutdown at the end are
    // still reached.
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the system environment, because setProcessEnvironment() replaces the
    // whole set and the child would otherwise lose the rest. The figure matches the ScaledClock in
    // main.
    env.insert(QStringLiteral("CORVANE_TIME_SCALE"), QStringLiteral("30"));
    service.setProcessEnvironment(env);
    // Nobody reads the child's output here; left on pipes, it would pile up in QProcess's buffers.
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(QString::fromLocal8Bit(argv[3]),
                  {QStringLiteral("--game-folder"), QString::fromLocal8Bit(argv[5]),
                   QString::fromLocal8Bit(argv[4])});
    bool ok = service.waitForStarted(5000);
    // Its first poll comes a second after the start.
    waitUntil([] { return false; }, 3000);
    corvane::ui::AttachDialog& dialog = frontEnd.attachDialog();
    dialog.start();
    auto* runs = dialog.findChild<QTableWidget*>(QStringLiteral("attachRuns"));
    // A table that was not found counts as an empty one: the wait runs its full ten seconds and
    // the failure is reported, with no null access.
    if (!waitUntil([runs] { return runs && runs->rowCount() > 0; }, 10000)) {
        std::fprintf(stderr, "corvane-screenshots: the attach dialog listed no run\n");
        ok = false;
    }
    settle();
    // save() stands left of && so that an earlier failure does not short-circuit it and lose the
    // picture.
    ok = save(&dialog, out.filePath("attach-dialog.png")) && ok;
    if (auto* attach = dialog.findChild<QPushButton*>(QStringLiteral("attachButton"))) {
        attach->click();
    }
    auto* players = frontEnd.managementWindow().findChild<QTableWidget*>("playerTable");
    if (!waitUntil([players] { return players && players->rowCount() > 0; }, 20000)) {
        std::fprintf(stderr, "corvane-screenshots: the attached window showed no players\n");
        ok = false;
    }
    settle();
    ok = save(&frontEnd.managementWindow(), out.filePath("attached-window.png")) && ok;
    app.attach().detach();
    service.terminate();
    // This wait blocks without running the window's event loop. If the run is still alive after 30
    // seconds, the QProcess destructor kills it on return.
    if (!service.waitForFinished(30000)) {
        std::fprintf(stderr, "corvane-screenshots: the headless run did not end\n");
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Counted after QApplication has taken out the options Qt itself understands, such as
    // -platform. Exit code 2 means wrong usage, 1 a picture or a step that failed.
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr,
                     "usage: corvane-screenshots DEMO_DOCUMENT OUTPUT_FOLDER [HEADLESS "
                     "SERVICE_DOCUMENT GAME_FOLDER]\n");
        return 2;
    }
    const QString document = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));

    // The order of these objects matters: the platform takes the preferences, the app takes
    // platform, clock and preferences, and the front end takes the app. Leaving main destroys them
    // in reverse.
    corvane::PlistPreferenceStore preferences(corvane::defaultPreferencesPath());
    corvane::test::AnsweringQtPlatform platform(preferences);
    // Answers every question as the administrator would for the pictures: go ahead.
    platform.alertResponder = [](const corvane::AlertRequest& alert) {
        std::fprintf(stderr, "alert: %s\n", alert.title.c_str());
        return alert.kind == corvane::AlertKind::playersConnected ? 1 : 0;
    };
    // Faster time, so the first poll (30 seconds in) comes after one second.
    corvane::ScaledClock clock(30.0);
    corvane::CorvaneApp app(platform, clock, preferences);
    corvane::ui::DesktopFrontEnd frontEnd(app);
    app.docController().documents().applicationOpenFile(document.toStdString());
    frontEnd.mainWindow().show();
    frontEnd.shell().applicationDidFinishLaunching({false, std::nullopt});
    settle();

    bool ok = save(&frontEnd.mainWindow(), out.filePath("main-window.png"));
    auto* tabs = frontEnd.mainWindow().findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
    // Ends the program here, unlike a failed picture, because the next steps call through this
    // pointer.
    if (!tabs) {
        std::fprintf(stderr, "corvane-screenshots: the main window has no pages\n");
        return 1;
    }
    // Picks the last page by position, so a page added behind it would end up in
    // main-window-maps.png instead.
    tabs->setCurrentIndex(tabs->count() - 1);
    settle();
    ok = save(&frontEnd.mainWindow(), out.filePath("main-window-maps.png")) && ok;
    tabs->setCurrentIndex(0);

    frontEnd.shell().showPrefs();
    settle();
    ok = save(window("prefsPanel"), out.filePath("preferences.png")) && ok;
    if (QWidget* w = window("prefsPanel")) w->close();

    app.mainController().showAboutBox();
    settle();
    ok = save(window("aboutBox"), out.filePath("about.png")) && ok;
    if (QWidget* w = window("aboutBox")) w->close();

    app.launchController().launchGame();
    auto* players = frontEnd.managementWindow().findChild<QTableWidget*>("playerTable");
    // The limit is 20 seconds of real time, as waitUntil() does not use the scaled clock.
    if (!waitUntil([players] { return players && players->rowCount() > 0; }, 20000)) {
        std::fprintf(stderr, "corvane-screenshots: the demo server showed no players\n");
        ok = false;
    }
    settle();
    ok = save(&frontEnd.managementWindow(), out.filePath("management-window.png")) && ok;

    app.launchController().actions().quitGame();
    // attachPictures() uses the same management window, so the demo run has to be over before it
    // starts.
    if (!waitUntil([&app] { return !app.launchController().runInProgress(); }, 20000)) {
        std::fprintf(stderr, "corvane-screenshots: the demo server did not stop\n");
        ok = false;
    }
    if (argc == 6) ok = attachPictures(app, frontEnd, out, argv) && ok;
    frontEnd.shell().applicationWillTerminate();
    return ok ? 0 : 1;
}

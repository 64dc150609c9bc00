// Entry point of the desktop program.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CorvaneApp.h"
#include "common/BuildConfig.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "common/StandardStreams.h"
#include "frontends/qt/DesktopFrontEnd.h"
#include "frontends/qt/QtPlatform.h"
#include "frontends/qt/TerminationSignals.h"
#include "frontends/qt/WindowSystem.h"

namespace {

// "--headless" and "--print-config" belong to the headless program beside this one: it
// runs without Qt, so a server machine needs no display. Returns only when it cannot run.
void handOverToHeadless(int argc, char* argv[]) {
    bool wanted = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0 ||
            std::strcmp(argv[i], "--print-config") == 0) {
            wanted = true;
        }
    }
    if (!wanted) return;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder =
        n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(argv[0]);
    folder = folder.substr(0, folder.rfind('/') + 1);
    const std::string headless = folder + "corvane-headless";
    std::vector<char*> args{const_cast<char*>(headless.c_str())};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(headless.c_str(), args.data());
    std::fprintf(stderr, "corvane: cannot run %s: %s\n", headless.c_str(), std::strerror(errno));
    std::exit(1);
}

// "--help" and "--version" answer on standard output and end, before the toolkit looks for
// a display: they work over ssh and in scripts. Returns only when neither is asked for.
void answerHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(
                "Usage: corvane [DOCUMENT]\n"
                "       corvane --headless [OPTIONS] DOCUMENT\n"
                "       corvane --help | --version\n"
                "\n"
                "Opens Corvane's window, with DOCUMENT (a .corvanebrk file) when one is "
                "named.\n"
                "--headless runs the server DOCUMENT configures without a window, as\n"
                "corvane-headless does (corvane-headless --help tells its options).\n",
                stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("corvane %s\n", corvane::build::versionString);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before anything opens a descriptor, so none of the program's own is taken for one.
    corvane::openClosedStandardStreams();
    handOverToHeadless(argc, argv);
    answerHelpOrVersion(argc, argv);
    auto windowSystem = std::make_unique<corvane::ui::WindowSystemSetup>();
    QApplication application(argc, argv);
    windowSystem.reset();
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
    // A log-out or a kill during a run stops the server in order before the program ends;
    // then it ends without a question, unsaved changes kept in a recovery copy.
    corvane::ui::TerminationSignals termination(
        app.launchController(), [&frontEnd] { frontEnd.endWithoutAsking(); }, &application);
    frontEnd.mainWindow().show();
    corvane::AppShell& shell = frontEnd.shell();
    // Start-up runs once the event loop runs, so its alerts have a window to sit on.
    QTimer::singleShot(0, &application, [&shell] { shell.applicationDidFinishLaunching(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&shell] { shell.applicationWillTerminate(); });
    return QApplication::exec();
}

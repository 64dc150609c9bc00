#include "frontends/qt/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include "app/LaunchController.h"

namespace corvane::ui {

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe the event loop watches.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(LaunchController& launch, std::function<void()> quit,
                                       QObject* parent)
    : QObject(parent), launch_(launch), quit_(std::move(quit)) {
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { check(); });
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        signalReceived();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event) {
    // Posted Quit events (the last window closed) are the program's own; only the window
    // system's are requests from outside.
    if (event->type() == QEvent::Quit && event->spontaneous() &&
        watched == QCoreApplication::instance()) {
        signalReceived();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TerminationSignals::~TerminationSignals() {
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
}

void TerminationSignals::signalReceived() {
    if (quitting_) return;  // a second signal while the server goes down changes nothing
    quitting_ = true;
    check();
    timer_->start();
}

void TerminationSignals::check() {
    if (!launch_.runInProgress()) {
        timer_->stop();
        quitting_ = false;
        quit_();
        return;
    }
    // A server still starting cannot take "quit" yet; ask again at the next check.
    if (!launch_.session().weHaveToQuit) launch_.actions().quitGame(false);
}

}  // namespace corvane::ui

/*
 * Stands in for the desktop by storing what the program shows and answering from scripts that a
 * test fills beforehand. One mutex guards the scripts, the records and the queue of posted
 * functions, so the program may call in from other threads while a test reads. Outside code,
 * meaning the alert hook and the posted functions, runs with the mutex released. Posted work waits
 * until the test's thread calls drain or drainUntil.
 */
#include "FakePlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/Alerts.h"

namespace corvane::test {

// Replaces whatever is left of an earlier script instead of adding to it.
void FakePlatform::answerAlerts(std::vector<std::string> buttons) {
    std::lock_guard lock(mutex_);
    alertScript_.assign(buttons.begin(), buttons.end());
}

void FakePlatform::answerOpenPanels(std::vector<std::optional<std::string>> paths) {
    std::lock_guard lock(mutex_);
    openScript_.assign(paths.begin(), paths.end());
}

void FakePlatform::answerSavePanels(std::vector<std::optional<std::string>> paths) {
    std::lock_guard lock(mutex_);
    saveScript_.assign(paths.begin(), paths.end());
}

void FakePlatform::beep() {
    std::lock_guard lock(mutex_);
    ++beeps_;
}

// The hook runs before the script is read, so answers it sets with answerAlerts apply to this very
// alert.
int FakePlatform::runAlert(const AlertRequest& alert) {
    // Every alert a test makes the program show must be of a kind of the alert table, with
    // that kind's buttons, so that each front end knows how to answer and draw it.
    if (!describedAlert(alert)) {
        std::fprintf(stderr, "alert missing from the alert table: \"%s\" (kind %d)\n",
                     alert.title.c_str(), static_cast<int>(alert.kind));
        std::abort();
    }
    // What the program goes on doing while a real alert waits for its answer.
    if (whileAlertShows) whileAlertShows(alert);
    // Taken only after the hook, because the mutex is not recursive and a hook that beeps or reads
    // the records would deadlock.
    std::lock_guard lock(mutex_);
    int choice = 0;
    if (!alertScript_.empty()) {
        const std::string wanted = alertScript_.front();
        // The entry is used up even when it matches no button. With buttons "Save" and "Cancel", a
        // scripted "Cancel" gives 1, while "Quit" gives 0 and is gone for the next alert.
        alertScript_.pop_front();
        const auto it = std::find(alert.buttons.begin(), alert.buttons.end(), wanted);
        if (it != alert.buttons.end()) choice = static_cast<int>(it - alert.buttons.begin());
    }
    alerts_.push_back({alert, alert.buttons.empty() ? std::string() : alert.buttons[choice]});
    return choice;
}

std::optional<std::string> FakePlatform::runOpenPanel(const OpenPanelRequest& request) {
    std::lock_guard lock(mutex_);
    openPanels_.push_back(request);
    // A used-up script answers as a scripted nullopt does: no path chosen. The request is recorded
    // either way.
    if (openScript_.empty()) return std::nullopt;
    auto answer = openScript_.front();
    openScript_.pop_front();
    return answer;
}

std::optional<std::string> FakePlatform::runSavePanel(const SavePanelRequest& request) {
    std::lock_guard lock(mutex_);
    savePanels_.push_back(request);
    if (saveScript_.empty()) return std::nullopt;
    auto answer = saveScript_.front();
    saveScript_.pop_front();
    return answer;
}

void FakePlatform::openUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
}

void FakePlatform::systemLog(const std::string& line) {
    std::lock_guard lock(mutex_);
    logLines_.push_back(line);
}

void FakePlatform::setApplicationIcon(const BadgedIcon& icon) {
    std::lock_guard lock(mutex_);
    icons_.push_back(icon);
}

void FakePlatform::bringToFront(Outlet window) {
    std::lock_guard lock(mutex_);
    fronted_.emplace_back(window);
}

std::vector<std::string> FakePlatform::frontedWindows() const {
    std::lock_guard lock(mutex_);
    return fronted_;
}
void FakePlatform::saveWindowFrame(Outlet, const std::string&) {}
void FakePlatform::restoreWindowFrame(Outlet, const std::string&) {}

void FakePlatform::postToMain(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
}

std::size_t FakePlatform::postedCount() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

void FakePlatform::drain() {
    for (;;) {
        std::function<void()> fn;
        {
            // The lock covers only taking the function out. Held during fn(), it would deadlock as
            // soon as fn posts more work or logs a line.
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        fn();
    }
}

// Must not be called with work that posts itself again without end, since drain would then never
// return to check the deadline.
bool FakePlatform::drainUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        drain();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last round after the deadline, so work posted during the final sleep still counts and a
    // zero time-out still drains and asks once.
    drain();
    return done();
}

int FakePlatform::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

// Like the other record readers, returns a copy made under the lock, so a test can walk it while
// the program adds more.
std::vector<FakePlatform::ShownAlert> FakePlatform::alerts() const {
    std::lock_guard lock(mutex_);
    return alerts_;
}

std::vector<std::string> FakePlatform::alertTitles() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> titles;
    for (const auto& a : alerts_) titles.push_back(a.request.title);
    return titles;
}

std::vector<std::string> FakePlatform::openedUrls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

std::vector<std::string> FakePlatform::logLines() const {
    std::lock_guard lock(mutex_);
    return logLines_;
}

std::vector<OpenPanelRequest> FakePlatform::openPanels() const {
    std::lock_guard lock(mutex_);
    return openPanels_;
}

std::vector<SavePanelRequest> FakePlatform::savePanels() const {
    std::lock_guard lock(mutex_);
    return savePanels_;
}

std::vector<BadgedIcon> FakePlatform::icons() const {
    std::lock_guard lock(mutex_);
    return icons_;
}

// Clears only what was recorded. Unused script answers, the alert hook and functions still waiting
// in the queue stay in force.
void FakePlatform::clearRecords() {
    std::lock_guard lock(mutex_);
    beeps_ = 0;
    alerts_.clear();
    urls_.clear();
    logLines_.clear();
    openPanels_.clear();
    savePanels_.clear();
    icons_.clear();
    fronted_.clear();
}

}  // namespace corvane::test

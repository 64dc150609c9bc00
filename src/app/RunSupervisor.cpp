#include "app/RunSupervisor.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "app/ApplicationBadge.h"
#include "common/WebAddresses.h"
#include "schedule/MessageCycle.h"
#include "schedule/SupervisionDeadlines.h"
#include "server/Announcements.h"
#include "status/StatusParse.h"

namespace corvane {

namespace {

// After this many polls in a row without a listing the window says the server is silent.
constexpr int unansweredWarning = 3;
// The longest the loop sleeps when nothing is due and the process tells its end: the loop
// still looks at the clocks now and then, as a wall clock set forward moves the schedule.
constexpr int longestSleepTicks = 10;

}  // namespace

std::string unansweredPollsNotice(int polls) {
    return "The server has not answered status for " + std::to_string(polls) +
           " polls: players, bans and announcements wait.";
}

bool signOnWanted(const ServerSettings& settings) {
    return settings.flag("showInCorvaneServerList") && settings.flag("isOnlineServer");
}

// What the loop carries from one tick to the next.
struct RunSupervisor::Loop {
    SupervisionDeadlines deadlines;
    MessageCycle messages;
    std::optional<StopEscalation> escalation;
};

RunSupervisor::RunSupervisor(Controls& controls, Platform& platform, Clock& clock,
                             ServerSettings& settings, ServerSession& session,
                             ConsoleChannel& console, LiveActions& live, LocalRun& run,
                             RunControls& runControls, const SupervisionHooks& hooks)
    : controls_(controls),
      platform_(platform),
      clock_(clock),
      settings_(settings),
      session_(session),
      console_(console),
      live_(live),
      run_(run),
      runControls_(runControls),
      hooks_(hooks) {
    // An answer that becomes whole while the loop sleeps is taken at its next second.
    console_.setStatusAnswerNotice([wake = session_.loopWake] { wake->notify(); });
}

RunSupervisor::~RunSupervisor() {
    stop();
}

bool RunSupervisor::claim() {
    // The run-in-progress flag, not gameIsRunning alone: that is set later, on the
    // supervision thread, so two launches in a row would both pass it.
    if (session_.gameIsRunning || runInProgress_.exchange(true)) return false;
    if (thread_.joinable()) thread_.join();  // the previous run has fully ended
    return true;
}

void RunSupervisor::start(std::shared_ptr<ServerProcess> task) {
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this, task = std::move(task)] { runThread(*task); });
}

void RunSupervisor::stop() {
    abandon_ = true;
    session_.loopWake->notify();
    if (session_.myTask) session_.myTask->terminate();
    if (thread_.joinable()) thread_.join();
}

void RunSupervisor::talk(const std::string& line, const char* detail) {
    console_.talkToServer(line, CommandSource::supervision(detail));
}

void RunSupervisor::runThread(ServerProcess& task) {
    loopThread_.adopt();
    session_.stoppedByCorvane = false;
    session_.setStartFailure({});
    quitGraceEnded_ = false;
    const std::shared_ptr<LoopWake> wake = session_.loopWake;
    const std::uint64_t thisRun = wake->reset();
    task.setEndHandler([wake, thisRun] { wake->processEnded(thisRun); });
    // The launch's one-second pause, here rather than on the main thread: the process
    // still starts a second after the banner at the earliest.
    if (!abandon_) clock_.sleepFor(Duration(1.0));
    const bool started = !abandon_ && task.start();
    const bool running = started && task.isRunning();
    session_.weHaveToQuit = false;
    session_.gameIsRunning = running;
    if (!started && !abandon_) {
        const std::string why = task.startFailure();
        session_.setStartFailure(why.empty() ? "the server could not be started" : why);
        controls_.appendText(outlet::theText, "\n" + session_.startFailure() + "\n");
    }
    if (running) {
        run_.serverRunning();
        if (hooks_.serverFoundRunning) hooks_.serverFoundRunning();
        superviseRunningServer(task);
    }
    run_.serverEnded();
    // Whatever the server forked goes with it, before its files do; the number of its
    // group is still its own, as it is not reaped yet.
    if (started) task.endGroupAndReap();
    shutdownSequence();
    run_.afterRun();
    if (hooks_.runEnded) hooks_.runEnded();
}

void RunSupervisor::superviseRunningServer(ServerProcess& task) {
    controls_.setTextAndColour(outlet::statusMessage, "The server is running.", TextColour::black);
    controls_.setAnimating(outlet::spinner, false);
    const TimePoint start = clock_.now();
    Loop loop{SupervisionDeadlines(start),
              MessageCycle(settings_.text("servMessText"), hostOf(siteAddress()), start,
                           settings_.integer("servMessTime")),
              std::nullopt};
    session_.setShownMessage(kWaitingForFirstMessage);
    controls_.setText(outlet::currentServMess, kWaitingForFirstMessage);
    awaitingAnswer_ = false;
    unansweredPolls_ = 0;
    session_.silentPolls = 0;
    const bool endTold = task.tellsItsEnd();
    while (session_.gameIsRunning) {
        if (endTold) {
            sleepToNextTick(loop);
        } else {
            clock_.sleepFor(Duration(1.0));
        }
        session_.gameIsRunning = task.isRunning();
        if (!session_.gameIsRunning) break;
        step(task, loop);
    }
}

// An idle server costs a wake-up every few seconds rather than every second: the ticks at
// which nothing can be due are left out, and the others come when they would have come.
void RunSupervisor::sleepToNextTick(const Loop& loop) {
    const TimePoint base = clock_.now();
    int tick = longestSleepTicks;
    for (;;) {
        const TimePoint now = clock_.now();
        // Told of a command or a setting, the plan is made again from the same base, and
        // only ever brought forward; a notice as the planned tick comes is that tick.
        tick = std::min(tick, nextTick(base, now, nextDue(loop, now), longestSleepTicks));
        const TimePoint at = base + Duration(tick);
        switch (session_.loopWake->wait(clock_, at - now)) {
            case LoopWake::Woken::timeUp:
                return;
            case LoopWake::Woken::notified:
                if (clock_.now() >= at) return;
                break;
            case LoopWake::Woken::processEnded: {
                // Found at the next second, as a loop ticking each second finds it: the
                // server's last output, handed over by its reader, is shown before the
                // shutdown's first line.
                const TimePoint ended = clock_.now();
                const int next = nextTick(base, ended, ended, longestSleepTicks);
                clock_.sleepFor(base + Duration(next) - ended);
                return;
            }
        }
    }
}

// The earliest moment after which a tick may have something to do.
TimePoint RunSupervisor::nextDue(const Loop& loop, TimePoint now) const {
    // "quit" on every tick; at the program's end, the process's end is looked for each second.
    if (session_.weHaveToQuit || abandon_) return now;
    if (awaitingAnswer_ && console_.hasStatusAnswerNews()) return now;
    TimePoint due = loop.deadlines.nextDue();
    if (settings_.flag("enableServMess")) due = std::min(due, loop.messages.nextDue());
    const Duration quiet = run_.supervisionQuietFor();
    if (quiet < Duration(longestSleepTicks)) due = std::min(due, now + quiet);
    return due;
}

// One tick of a running server. Every setting is read where it is used, so a change in
// the window counts at once.
void RunSupervisor::step(ServerProcess& task, Loop& loop) {
    CORVANE_ASSERT_ON(loopThread_);
    if (session_.weHaveToQuit) {
        quittingTick(task, loop.escalation);
        return;
    }
    // An answer counts whenever it becomes whole before the next poll asks again.
    if (awaitingAnswer_) answerStep(false);
    if (loop.deadlines.pollDue(clock_.now())) {
        pollStep();
        loop.deadlines.pollDone(clock_.now());
    }
    if (settings_.flag("enableServMess")) {
        const MessageCycle::Step step = loop.messages.step(
            clock_.now(), settings_.integer("servMessTime"), settings_.integer("servMessWait"));
        if (step.display) {
            session_.setShownMessage(*step.display);
            controls_.setText(outlet::currentServMess, *step.display);
        }
        if (step.command) talk(*step.command, "messages");
    }
    if (loop.deadlines.signOnDue(clock_.now())) {
        if (signOnWanted(settings_) && hooks_.corvaneServerSignOn) hooks_.corvaneServerSignOn();
        loop.deadlines.signOnDone(clock_.now());
    }
    run_.supervisionTick();  // the restarts' warnings and their quit
}

// "quit" on every tick for the grace period; then the process group is stopped with
// signals, since a supervisor must always be able to end.
void RunSupervisor::quittingTick(ServerProcess& task, std::optional<StopEscalation>& escalation) {
    if (!escalation) {
        const int seconds =
            hooks_.serverStopTimeout ? hooks_.serverStopTimeout() : kDefaultStopTimeout;
        escalation.emplace(Duration(static_cast<double>(seconds)));
    }
    switch (escalation->next(clock_.now(), quitGraceEnded_)) {
        case StopEscalation::Step::sendQuit:
            talk("quit", "stop");
            break;
        case StopEscalation::Step::terminate:
            session_.stoppedByCorvane = true;
            controls_.appendText(outlet::theText,
                                 "\n" + stoppedServerNotice(escalation->secondsGiven()) + "\n");
            task.signalGroup(SIGTERM);
            break;
        case StopEscalation::Step::kill:
            if (task.signalGroup(0)) task.signalGroup(SIGKILL);
            break;
        case StopEscalation::Step::wait:
            break;
    }
}

void RunSupervisor::pollStep() {
    if (awaitingAnswer_) session_.silentPolls = ++unansweredPolls_;
    if (awaitingAnswer_ && unansweredPolls_ == unansweredWarning) {
        controls_.appendText(outlet::theText,
                             "\n" + unansweredPollsNotice(unansweredPolls_) + "\n");
    }
    // Only output after this "status" line can be its answer: an earlier answer describes
    // slots that may have changed hands.
    console_.lookForStatusAnswer();
    awaitingAnswer_ = true;
    talk("status", "poll");
    answerStep(true);
}

void RunSupervisor::answerStep(bool atPoll) {
    std::optional<StatusReading> news = console_.statusAnswerNews();
    if (!news && !atPoll) return;
    const StatusReading reading = news ? std::move(*news) : StatusReading{};
    const bool listed = reading.answer && reading.answer->players;
    if (listed) {
        if (unansweredPolls_ >= unansweredWarning) {
            controls_.appendText(outlet::theText, "\nThe server answers status again.\n");
        }
        unansweredPolls_ = 0;
        session_.silentPolls = 0;
        awaitingAnswer_ = false;
    }
    showServerStatus(reading);
    if (!listed) return;
    showListing(*reading.answer);
    // The table is fresh: its slots are the players on now.
    if (settings_.flag("enableAutoKick")) live_.autoKickPlayers();
    if (settings_.flag("leadMessEnabled")) {
        for (const std::string& line : announcementLines(session_.playerArray())) {
            talk(line, "announcement");
        }
    }
}

// "Server is not running." said since the poll wins; then a silent server's warning, which
// stands until a listing comes; then the answer's map line.
void RunSupervisor::showServerStatus(const StatusReading& reading) {
    if (!reading.answer && reading.notRunningSeen) {
        controls_.setTextAndColour(outlet::manServerStatus, "The server is not running.",
                                   TextColour::red);
        return;
    }
    if (reading.answer) controls_.setAnimating(outlet::manSpinner, false);
    if (unansweredPolls_ >= unansweredWarning) {
        controls_.setTextAndColour(outlet::manServerStatus, unansweredPollsNotice(unansweredPolls_),
                                   TextColour::red);
    } else if (reading.answer) {
        controls_.setTextAndColour(outlet::manServerStatus, "The server is running.",
                                   TextColour::black);
    }
}

void RunSupervisor::showListing(const StatusAnswer& answer) {
    const std::vector<PlayerRow> players = answer.players->playerRows();
    session_.setPlayerArray(players);
    session_.setListedMap(answer.map);
    controls_.setText(outlet::manCurrentMap, answer.map);
    int bots = 0;
    for (const PlayerRow& r : players) bots += r.isBot() ? 1 : 0;
    session_.listing = RunStatus::Listing::listed;
    controls_.setText(outlet::noOfPlayers, std::to_string(players.size()) + " player(s) and " +
                                               std::to_string(bots) + " bot(s)");
    const int count = static_cast<int>(players.size());
    Platform& platform = platform_;
    platform_.postToMain([&platform, count] { updateApplicationBadge(platform, count); });
    runControls_.showPlayerTable(players, runInProgress_);
}

void RunSupervisor::runOnMainAndWait(const std::function<void()>& fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    platform_.postToMain([fn, done] {
        fn();
        done->set_value();
    });
    // At program end the main thread is waiting for us instead; it has no time for this.
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (abandon_) return;
    }
}

void RunSupervisor::shutdownSequence() {
    controls_.appendText(outlet::theText, "\nPlease wait, server is going down...\n");
    if (!abandon_) clock_.sleepFor(Duration(1.0));
    // The launch controls and the file commands wait for the end of the sequence: a new
    // run or an open before the ban list is folded back would lose the run's bans.
    runControls_.runCommandsOff();
    if (!session_.configPath.empty()) ::unlink(session_.configPath.c_str());
    if (signOnWanted(settings_) && hooks_.corvaneServerSignOff) hooks_.corvaneServerSignOff();
    // A server that ended by itself, with no restart to follow, says so until the next launch.
    if (const std::optional<std::string> crash = run_.unrestartedCrash()) {
        controls_.appendText(outlet::theText, "\n" + *crash + "\n");
        controls_.setTextAndColour(outlet::statusMessage, *crash, TextColour::red);
    } else {
        controls_.setText(outlet::statusMessage, "The server is not running.");
    }
    // A server that never started leaves both spinners running otherwise.
    controls_.setAnimating(outlet::spinner, false);
    controls_.setAnimating(outlet::manSpinner, false);
    if (!abandon_) clock_.sleepFor(Duration(1.0));
    if (session_.banListChanged && hooks_.getBanlistFromBanlistString) {
        runOnMainAndWait(hooks_.getBanlistFromBanlistString);
    }
    Platform& platform = platform_;
    platform_.postToMain([&platform] { updateApplicationBadge(platform, 0); });
    session_.listing = RunStatus::Listing::awaited;
    session_.setListedMap("");
    runControls_.hideManagementWindow();
    session_.gameIsRunning = false;
    if (session_.myTask) session_.myTask->stopReading();
    runControls_.idle();
    // The phase first: whoever finds no run in progress finds the run's phase past it.
    run_.shutdownComplete();
    runInProgress_ = false;
}

}  // namespace corvane

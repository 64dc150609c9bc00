// The run API over a control connection, against a small peer that plays the run at the
// other end of a socket pair: what the run's answers and refusals become, what reaches the
// run, a lost connection and a reconnect.
#include "app/RemoteRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "FakePlatform.h"
#include "control/ControlConnection.h"
#include "control/ControlProtocol.h"
#include "run/RunPresentation.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Code = CommandResult::Code;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

Deadline soon() {
    return std::chrono::steady_clock::now() + 10s;
}

struct Mapped {
    std::string code;
    Code expected;
};

class AnswerMappingTest : public ::testing::TestWithParam<Mapped> {};

TEST_P(AnswerMappingTest, ARefusalKeepsItsReason) {
    ControlMessage answer;
    answer.ok = false;
    answer.code = GetParam().code;
    answer.error = "why it was refused";
    const CommandResult result = commandResultOfAnswer(answer);
    EXPECT_EQ(result.code, GetParam().expected) << GetParam().code;
    EXPECT_EQ(result.message, "why it was refused");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AnswerMappingTest,
    ::testing::Values(Mapped{"no run", Code::noRun}, Mapped{"wrong phase", Code::wrongPhase},
                      Mapped{"stale player", Code::stalePlayer},
                      Mapped{"unknown map", Code::unknownMap}, Mapped{"bad value", Code::badValue},
                      Mapped{"bad request", Code::badValue}, Mapped{"refused", Code::refused},
                      Mapped{"something new", Code::refused}));

TEST(AnswerMapping, AnAnswerThatSaysYesIsDoneAndPhasesAreReadByTheirNames) {
    ControlMessage yes;
    yes.ok = true;
    EXPECT_TRUE(commandResultOfAnswer(yes).ok());
    for (const RunPhase phase :
         {RunPhase::idle, RunPhase::starting, RunPhase::running, RunPhase::quitting,
          RunPhase::shuttingDown, RunPhase::waitingToRestart}) {
        EXPECT_EQ(runPhaseOfName(runPhaseName(phase)), phase);
    }
    EXPECT_EQ(runPhaseOfName("asleep"), std::nullopt);
}

// The run's end of one connection: reads the client's requests and writes what a run would.
class Peer {
  public:
    explicit Peer(ControlConnection end) : end_(std::move(end)) {}

    ControlRequest next() {
        std::string line;
        EXPECT_EQ(end_.readLine(line, soon()), ControlConnection::Read::line);
        DecodedRequest decoded = decodeRequest(line);
        EXPECT_TRUE(decoded.request) << line << ": " << decoded.error;
        return decoded.request.value_or(ControlRequest{});
    }
    void send(const std::string& line) { EXPECT_TRUE(end_.writeLine(line, soon())); }
    // Nothing more arrives: the client closed its end without another line.
    bool closedWithoutMore() {
        std::string line;
        return end_.readLine(line, soon()) == ControlConnection::Read::closed;
    }
    void close() { end_ = ControlConnection(UniqueFd(), UniqueFd()); }

    // The status as this peer's run gives it: a run before the server's name and message
    // leaves them out.
    std::string statusAsGiven(const RunStatus& status, const RunNotices& notices) const {
        nlohmann::json value = nlohmann::json::parse(statusJson(status, notices));
        if (!serverName) value.erase("server_name");
        if (!serverMessage) value.erase("server_message");
        return value.dump();
    }

    // The run's answers to what a client asks first, with this console text kept. Without
    // a server name, a message or maps, the peer answers as a run from before them.
    void greet(const std::vector<PlayerRow>& players, const std::string& console,
               std::uint64_t consoleOffset, bool replaced) {
        const ControlRequest hello = next();
        EXPECT_EQ(hello.kind, RequestKind::hello);
        send(encodeOk(hello.id,
                      helloJson({1, "/srv/main.corvanebrk", "running", serverName, instance})));
        subscribe = next();
        EXPECT_EQ(subscribe.kind, RequestKind::subscribe);
        send(encodeOk(subscribe.id, "{\"offset\":0,\"total\":0}"));
        if (!console.empty()) send(consoleEvent(consoleOffset, console, replaced));
        const ControlRequest status = next();
        EXPECT_EQ(status.kind, RequestKind::status);
        RunStatus info;
        info.phase = RunPhase::running;
        info.map = "obj/mp_palermo_obj";
        info.playerCount = static_cast<int>(players.size());
        info.listing = RunStatus::Listing::listed;
        info.restartCount = 2;
        info.serverName = serverName.value_or("");
        info.serverMessage = serverMessage.value_or("");
        send(encodeOk(status.id, statusAsGiven(info, {"", "The server is running."})));
        const ControlRequest listed = next();
        EXPECT_EQ(listed.kind, RequestKind::players);
        send(encodeOk(listed.id, playersJson(players)));
        const ControlRequest mapsAsked = next();
        EXPECT_EQ(mapsAsked.kind, RequestKind::maps);
        send(maps ? encodeOk(mapsAsked.id, mapsJson(*maps))
                  : encodeError(mapsAsked.id, "bad request", "unknown request \"maps\""));
    }

    ControlRequest subscribe;
    std::optional<std::string> instance;  // the program's; none from a run before instances
    std::optional<std::string> serverName;
    std::optional<std::string> serverMessage;
    std::optional<std::vector<std::string>> maps;

  private:
    ControlConnection end_;
};

const PlayerRow alice{"1", "40", "3", "Alice", "10.0.0.5"};
const PlayerRow bob{"2", "55", "7", "Bob", "10.0.0.6"};

class RemoteRunTest : public ::testing::Test, private ConsoleSink {
  protected:
    RemoteRunTest() {
        RemoteRun::Transport transport;
        transport.open = [this](Deadline, int) { return open(); };
        transport.serverNameOf = [](const std::string& document) { return "Name of " + document; };
        run = std::make_unique<RemoteRun>(
            platform, std::move(transport),
            RemoteRun::Events{[this] { states.push_back(run->connection().state); },
                              [this](const CommandResult& r) { refusals.push_back(r); }});
        run->addListener([this](RunChange change) { changes.push_back(change); });
        run->addConsoleSink(this);
    }
    // Before any destructor: the run's thread may be telling this sink right now, and a
    // destructor's first step (its vtable) would race with that call.
    void TearDown() override { leave(); }
    ~RemoteRunTest() override { leave(); }

    void leave() {
        if (!run) return;
        run->removeConsoleSink(this);
        run.reset();
    }

    // A connection for the next attempt to open; its run's end is the peer answered.
    std::unique_ptr<Peer> offerConnection() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        std::lock_guard lock(mutex_);
        offered_.emplace_back(UniqueFd(fds[0]), UniqueFd());
        return std::make_unique<Peer>(ControlConnection(UniqueFd(fds[1]), UniqueFd()));
    }
    void refuseNextOpen(std::string why, bool transportMessage) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(why);
        refusalIsTransport_ = transportMessage;
    }
    int opens() {
        std::lock_guard lock(mutex_);
        return opens_;
    }

    bool drainUntil(const std::function<bool()>& done) {
        return platform.drainUntil(done, std::chrono::milliseconds(10000));
    }
    bool attached() { return run->connection().state == RemoteRun::Connection::attached; }
    bool lost() { return run->connection().state == RemoteRun::Connection::lost; }
    std::string consoleSeen() {
        std::lock_guard lock(consoleMutex_);
        return console_;
    }
    bool lastConsoleTextReplaced() {
        std::lock_guard lock(consoleMutex_);
        return !replacements_.empty() && replacements_.back();
    }

    test::FakePlatform platform;
    std::unique_ptr<RemoteRun> run;
    std::vector<RemoteRun::Connection> states;
    std::vector<CommandResult> refusals;
    std::vector<RunChange> changes;

  private:
    RemoteRun::Link open() {
        std::lock_guard lock(mutex_);
        ++opens_;
        RemoteRun::Link link;
        if (!refusal_.empty()) {
            link.error = std::exchange(refusal_, {});
            link.transportMessage = refusalIsTransport_;
        } else if (!offered_.empty()) {
            link.connection.emplace(std::move(offered_.front()));
            offered_.pop_front();
        } else {
            link.error = "no run answers";
        }
        return link;
    }
    void consoleText(std::string_view text, bool replaced) override {
        std::lock_guard lock(consoleMutex_);
        if (replaced) console_.clear();
        console_ += text;
        replacements_.push_back(replaced);
    }
    void lineSent(std::string_view, const CommandSource&) override {}

    std::mutex mutex_;
    std::deque<ControlConnection> offered_;
    std::string refusal_;
    bool refusalIsTransport_ = false;
    int opens_ = 0;
    std::mutex consoleMutex_;
    std::string console_;
    std::vector<bool> replacements_;  // of the console texts the sink was told
};

TEST_F(RemoteRunTest, ShowsTheRunsStateAndSendsEachCommandAsItsRequest) {
    auto peer = offerConnection();
    EXPECT_EQ(run->say("too early", {}).code, Code::noRun);
    run->start();
    peer->greet({alice, bob}, "banner\n", 0, false);
    ASSERT_TRUE(drainUntil([&] { return attached() && run->players().size() == 2; }));
    EXPECT_EQ(peer->subscribe.count, 0);
    const RemoteRun::ConnectionState state = run->connection();
    EXPECT_EQ(state.document, "/srv/main.corvanebrk");
    EXPECT_EQ(state.serverName, "Name of /srv/main.corvanebrk");
    ASSERT_TRUE(drainUntil([&] { return run->status().restartCount == 2; }));
    const RunStatus status = run->status();
    EXPECT_EQ(status.phase, RunPhase::running);
    EXPECT_EQ(status.map, "obj/mp_palermo_obj");
    EXPECT_EQ(status.listing, RunStatus::Listing::listed);
    EXPECT_EQ(playersLine(status), "2 player(s) and 0 bot(s)");
    EXPECT_EQ(run->notices().server, "The server is running.");
    EXPECT_THAT(run->players(), ElementsAre(alice, bob));
    EXPECT_EQ(run->consoleText(), "banner\n");
    EXPECT_EQ(consoleSeen(), "banner\n");

    // A kick names the row whole; the run's refusal comes back as the local one would.
    EXPECT_TRUE(run->kick(PlayerId::of(bob), {}).ok());
    const ControlRequest kick = peer->next();
    EXPECT_EQ(kick.kind, RequestKind::kick);
    EXPECT_EQ(kick.player, (PlayerId{"2", "Bob", "10.0.0.6"}));
    peer->send(encodeError(kick.id, "stale player", "the table no longer holds Bob"));
    ASSERT_TRUE(drainUntil([&] { return !refusals.empty(); }));
    EXPECT_EQ(refusals[0].code, Code::stalePlayer);
    EXPECT_EQ(refusals[0].message, "the table no longer holds Bob");

    // Each command its request, in order; a done one tells nothing.
    EXPECT_TRUE(run->ban(PlayerId::of(alice), {}).ok());
    EXPECT_TRUE(run->say("hello there", {}).ok());
    EXPECT_TRUE(run->raw("status", {}).ok());
    EXPECT_TRUE(run->changeMap("dm/mohdm1", {}).ok());
    EXPECT_TRUE(run->setBots(4, {}).ok());
    EXPECT_TRUE(run->restart({}).ok());
    EXPECT_TRUE(run->cancelRestart({}).ok());
    EXPECT_TRUE(run->quit({}).ok());
    const ControlRequest ban = peer->next();
    EXPECT_EQ(ban.kind, RequestKind::ban);
    EXPECT_EQ(ban.player, (PlayerId{"1", "Alice", "10.0.0.5"}));
    const ControlRequest say = peer->next();
    EXPECT_EQ(say.kind, RequestKind::say);
    EXPECT_EQ(say.text, "hello there");
    const ControlRequest raw = peer->next();
    EXPECT_EQ(raw.kind, RequestKind::raw);
    EXPECT_EQ(raw.text, "status");
    const ControlRequest map = peer->next();
    EXPECT_EQ(map.kind, RequestKind::map);
    EXPECT_EQ(map.text, "dm/mohdm1");
    const ControlRequest bots = peer->next();
    EXPECT_EQ(bots.kind, RequestKind::bots);
    EXPECT_EQ(bots.count, 4);
    EXPECT_EQ(peer->next().kind, RequestKind::restart);
    EXPECT_EQ(peer->next().kind, RequestKind::cancelRestart);
    const ControlRequest quit = peer->next();
    EXPECT_EQ(quit.kind, RequestKind::quit);
    EXPECT_FALSE(quit.wait);
    for (const ControlRequest* r : {&ban, &say, &raw, &map, &bots}) peer->send(encodeOk(r->id));
    peer->send(encodeError(quit.id, "wrong phase", "the server is going down already"));
    ASSERT_TRUE(drainUntil([&] { return refusals.size() == 2; }));
    EXPECT_EQ(refusals[1].code, Code::wrongPhase);

    // What is wrong is refused at once, and nothing is sent for it.
    EXPECT_EQ(run->setBots(-1, {}).code, Code::badValue);
    EXPECT_EQ(run->say("", {}).code, Code::badValue);
    EXPECT_EQ(run->launch(RunApi::LaunchMode::attended, {}).code, Code::refused);
    EXPECT_EQ(run->stopNow({}).code, Code::refused);

    // The run's events move the state on, each told on the main thread.
    changes.clear();
    peer->send(playersEvent({alice}));
    peer->send(mapEvent("dm/mohdm1"));
    peer->send(phaseEvent("quitting"));
    peer->send(consoleEvent(7, "more\n", false));
    ASSERT_TRUE(drainUntil([&] { return run->status().phase == RunPhase::quitting; }));
    ASSERT_TRUE(drainUntil([&] { return run->consoleText() == "banner\nmore\n"; }));
    EXPECT_THAT(run->players(), ElementsAre(alice));
    EXPECT_EQ(run->status().map, "dm/mohdm1");
    for (const RunChange c : {RunChange::players, RunChange::map, RunChange::phase}) {
        EXPECT_NE(std::find(changes.begin(), changes.end(), c), changes.end());
    }

    // Detaching sends nothing: the run only sees the connection end.
    leave();
    EXPECT_TRUE(peer->closedWithoutMore());
}

TEST_F(RemoteRunTest, ATextTooLongForOneLineIsRefusedAndTheConnectionStays) {
    auto peer = offerConnection();
    run->start();
    peer->greet({}, "", 0, false);
    ASSERT_TRUE(drainUntil([&] { return attached(); }));
    // 30000 characters of three bytes each: far under the limit as characters, over it as
    // the line the protocol writes.
    std::string chinese;
    for (int i = 0; i < 30000; ++i) chinese += "\u6F22";
    const CommandResult said = run->say(chinese, {});
    EXPECT_EQ(said.code, Code::badValue);
    EXPECT_THAT(said.message, HasSubstr("too long"));
    EXPECT_EQ(run->raw("say " + chinese, {}).code, Code::badValue);
    // The longest text that fits still goes, and the connection is the same one.
    const std::string fits(kMaxControlLineBytes - 100, 'a');
    EXPECT_TRUE(run->say(fits, {}).ok());
    EXPECT_TRUE(run->raw("status", {}).ok());
    const ControlRequest sent = peer->next();
    EXPECT_EQ(sent.kind, RequestKind::say);
    EXPECT_EQ(sent.text, fits);
    EXPECT_EQ(peer->next().kind, RequestKind::raw);
    EXPECT_TRUE(attached());
}

TEST_F(RemoteRunTest, TheRunsOwnNameMessageAndMapsAreShownAndRefreshedOnReconnect) {
    auto peer = offerConnection();
    peer->serverName = "Friday Night";
    peer->serverMessage = "Welcome, all";
    peer->maps = {"obj/mp_palermo_obj", "dm/mohdm1"};
    run->start();
    peer->greet({alice}, "", 0, false);
    ASSERT_TRUE(drainUntil([&] { return run->connection().maps.has_value(); }));
    // The run's own name wins over the one read from its document.
    EXPECT_EQ(run->connection().serverName, "Friday Night");
    EXPECT_THAT(run->availableMaps(), ElementsAre("obj/mp_palermo_obj", "dm/mohdm1"));
    ASSERT_TRUE(drainUntil([&] { return run->status().serverMessage == "Welcome, all"; }));
    EXPECT_EQ(run->status().serverName, "Friday Night");
    EXPECT_TRUE(refusals.empty());

    // A status event carries the next message, and a new name to the connection's state.
    RunStatus next;
    next.phase = RunPhase::running;
    next.serverName = "Saturday Night";
    next.serverMessage = "Next map soon";
    const std::size_t told = states.size();
    peer->send(statusEvent(next, {}));
    ASSERT_TRUE(drainUntil([&] { return run->status().serverMessage == "Next map soon"; }));
    ASSERT_TRUE(drainUntil([&] { return states.size() > told; }));
    EXPECT_EQ(run->connection().serverName, "Saturday Night");

    // A reconnect asks again: the maps are the run's as they are now.
    peer->close();
    ASSERT_TRUE(drainUntil([&] { return lost(); }));
    auto again = offerConnection();
    again->serverName = "Friday Night";
    again->maps = {"dm/mohdm2"};
    run->reconnect();
    again->greet({alice}, "", 0, false);
    ASSERT_TRUE(
        drainUntil([&] { return run->availableMaps() == std::vector<std::string>{"dm/mohdm2"}; }));
    EXPECT_EQ(run->connection().serverName, "Friday Night");
    // This run shows no message now.
    EXPECT_EQ(run->status().serverMessage, "");
}

// The desktop asks for the maps when it attaches: thousands of custom maps are one line
// past a request's limit, and a table of long names another.
TEST_F(RemoteRunTest, AnswersAndEventsPastTheLimitOfARequestAreTaken) {
    auto peer = offerConnection();
    std::vector<std::string> maps;
    for (int i = 0; i < 3000; ++i)
        maps.push_back("custom/obj_" + std::to_string(i) + "_stalingrad");
    peer->maps = maps;
    run->start();
    peer->greet({alice}, "", 0, false);
    ASSERT_TRUE(drainUntil([&] { return run->connection().maps.has_value(); }));
    EXPECT_EQ(run->availableMaps(), maps);
    std::vector<PlayerRow> many;
    for (int slot = 0; slot < 64; ++slot) {
        many.push_back({std::to_string(slot), "0", "50", std::string(1800, 'n'), "10.0.0.1"});
    }
    ASSERT_GT(playersEvent(many).size(), kMaxControlLineBytes);
    peer->send(playersEvent(many));
    ASSERT_TRUE(drainUntil([&] { return run->players().size() == 64; }));
    EXPECT_TRUE(attached());
}

TEST_F(RemoteRunTest, ARunFromBeforeTheNameMessageAndMapsKeepsTheFallBacks) {
    auto peer = offerConnection();
    run->start();
    peer->greet({alice}, "", 0, false);
    // Lines are read in order: once this event is seen, every answer to the greeting was.
    peer->send(playersEvent({bob}));
    ASSERT_TRUE(drainUntil([&] { return run->players() == std::vector<PlayerRow>{bob}; }));
    const RemoteRun::ConnectionState state = run->connection();
    EXPECT_EQ(state.state, RemoteRun::Connection::attached);
    EXPECT_EQ(state.serverName, "Name of /srv/main.corvanebrk");
    EXPECT_FALSE(state.maps);
    EXPECT_TRUE(run->availableMaps().empty());
    EXPECT_EQ(run->status().serverMessage, "");
    // The refused maps request was no command of the administrator's.
    EXPECT_TRUE(refusals.empty());
}

TEST_F(RemoteRunTest, ALostConnectionSaysWhyAndAReconnectGoesOnFromTheConsoleItHad) {
    auto first = offerConnection();
    first->instance = "aaaa0000aaaa0000";
    run->start();
    first->greet({alice}, "abc", 0, false);
    ASSERT_TRUE(drainUntil([&] { return attached() && run->consoleText() == "abc"; }));
    first->close();
    ASSERT_TRUE(drainUntil([&] { return lost(); }));
    EXPECT_EQ(run->connection().reason, "the run closed the connection");
    EXPECT_EQ(run->kick(PlayerId::of(alice), {}).code, Code::noRun);
    EXPECT_EQ(states.back(), RemoteRun::Connection::lost);
    EXPECT_EQ(opens(), 1);

    // The same run again: the console from where it was.
    auto second = offerConnection();
    second->instance = "aaaa0000aaaa0000";
    run->reconnect();
    second->greet({alice}, "def", 3, false);
    EXPECT_EQ(second->subscribe.count, 3);
    ASSERT_TRUE(drainUntil([&] { return attached() && run->consoleText() == "abcdef"; }));
    second->close();
    ASSERT_TRUE(drainUntil([&] { return lost(); }));

    // The same run whose text from that offset is gone: the run says replaced.
    auto third = offerConnection();
    third->instance = "aaaa0000aaaa0000";
    run->reconnect();
    third->greet({bob}, "kept\n", 40000, true);
    EXPECT_EQ(third->subscribe.count, 6);
    ASSERT_TRUE(drainUntil([&] { return attached() && run->consoleText() == "kept\n"; }));
    EXPECT_EQ(consoleSeen(), "kept\n");
    EXPECT_TRUE(lastConsoleTextReplaced());
    ASSERT_TRUE(drainUntil([&] { return run->players() == std::vector<PlayerRow>{bob}; }));
    EXPECT_EQ(opens(), 3);
}

// What another program's run sends is shown as text: no control character, C0 or C1 as
// UTF-8, reaches the window, and the console goes on from the run's own byte offsets.
TEST_F(RemoteRunTest, TheRunsTextIsShownWithoutControlCharactersAndItsOffsetsKept) {
    // As another program might send it: C1 controls and other text beyond ASCII escaped.
    const std::string line =
        "{\"event\":\"console\",\"offset\":0,\"text\":\"a\\u001b]0;OWNED\\u0007\\r\\u009b2J "
        "Caf\\u00e9\\n\"}\n";
    const std::size_t bytes = std::string(
                                  "a\x1b]0;OWNED\a\r\xc2\x9b"
                                  "2J Caf\xc3\xa9\n")
                                  .size();
    auto first = offerConnection();
    first->instance = "bbbb0000bbbb0000";
    first->serverName = "Night\x1b[2J";
    first->serverMessage = "Welcome\xc2\x85\x07";
    run->start();
    first->greet({alice}, "", 0, false);
    first->send(line);
    const std::string shown = "a?]0;OWNED???2J Caf\xc3\xa9\n";
    ASSERT_TRUE(drainUntil([&] { return attached() && run->consoleText() == shown; }));
    EXPECT_EQ(consoleSeen(), shown);
    ASSERT_TRUE(drainUntil([&] { return run->status().restartCount == 2; }));
    EXPECT_EQ(run->status().serverMessage, "Welcome??");
    EXPECT_EQ(run->connection().serverName, "Night?[2J");
    first->close();
    ASSERT_TRUE(drainUntil([&] { return lost(); }));

    auto second = offerConnection();
    second->instance = "bbbb0000bbbb0000";
    run->reconnect();
    second->greet({alice}, "more\n", bytes, false);
    EXPECT_EQ(second->subscribe.count, bytes);
    ASSERT_TRUE(drainUntil([&] { return run->consoleText() == shown + "more\n"; }));
}

// A restarted service is another program with a console stream of its own: what it sends
// from its start is the whole console, whether or not it says replaced (from offset 0 it
// has nothing to replace), and a run too old to name its instance is taken as another.
TEST_F(RemoteRunTest, AReconnectToAnotherInstanceShowsOnlyTheNewRunsConsole) {
    struct Case {
        std::optional<std::string> instance;
        std::string console;  // the new run's text so far
    };
    const std::vector<Case> cases{
        {"bbbb1111bbbb1111", "new banner\nnew run\n"},
        {std::nullopt, "older program\n"},
        {"cccc2222cccc2222", ""},
    };
    auto first = offerConnection();
    first->instance = "aaaa0000aaaa0000";
    run->start();
    const std::string old = "old banner\nquitting\n";
    first->greet({alice}, old, 0, false);
    ASSERT_TRUE(drainUntil([&] { return attached() && run->consoleText() == old; }));
    Peer* last = first.get();
    std::vector<std::unique_ptr<Peer>> peers;
    for (const Case& c : cases) {
        last->close();
        ASSERT_TRUE(drainUntil([&] { return lost(); }));
        peers.push_back(offerConnection());
        Peer& next = *peers.back();
        next.instance = c.instance;
        run->reconnect();
        next.greet({bob}, c.console, 0, false);
        EXPECT_EQ(next.subscribe.count, 0) << c.console;
        // Lines are read in order: once this event is seen, the console's were.
        next.send(playersEvent({alice, bob}));
        ASSERT_TRUE(drainUntil([&] { return run->players().size() == 2; }));
        EXPECT_EQ(run->consoleText(), c.console);
        EXPECT_EQ(consoleSeen(), c.console);
        next.send(playersEvent({bob}));
        ASSERT_TRUE(drainUntil([&] { return run->players().size() == 1; }));
        last = &next;
    }
}

TEST_F(RemoteRunTest, ARefusalOfTheConnectionItselfIsTheReasonItWasLost) {
    auto peer = offerConnection();
    run->start();
    EXPECT_EQ(peer->next().kind, RequestKind::hello);
    peer->send(encodeError("null", "busy", "the run has 32 clients already"));
    peer->close();
    ASSERT_TRUE(drainUntil([&] { return lost(); }));
    EXPECT_EQ(run->connection().reason, "the run has 32 clients already");
    EXPECT_FALSE(run->connection().everAttached);

    // A refusal of hello with its code alone: the code is the reason.
    auto next = offerConnection();
    run->reconnect();
    const ControlRequest hello = next->next();
    EXPECT_EQ(hello.kind, RequestKind::hello);
    next->send(encodeError(hello.id, "not allowed", ""));
    next->close();
    ASSERT_TRUE(drainUntil([&] { return lost() && opens() == 2; }));
    EXPECT_EQ(run->connection().reason, "not allowed");
}

TEST_F(RemoteRunTest, ATransportThatCannotOpenSaysItsOwnMessage) {
    refuseNextOpen("Permission denied (publickey,password).", true);
    run->start();
    ASSERT_TRUE(drainUntil([&] { return lost(); }));
    EXPECT_EQ(run->connection().reason, "Permission denied (publickey,password).");
    EXPECT_TRUE(run->connection().transportMessage);
    // The next attempt finds the run.
    auto peer = offerConnection();
    run->reconnect();
    peer->greet({}, "", 0, false);
    ASSERT_TRUE(drainUntil([&] { return attached(); }));
    EXPECT_FALSE(run->connection().transportMessage);
}

TEST_F(RemoteRunTest, WhatIsNotTheProtocolEndsTheConnection) {
    auto peer = offerConnection();
    run->start();
    peer->greet({}, "", 0, false);
    ASSERT_TRUE(drainUntil([&] { return attached(); }));
    peer->send("this is no json");
    ASSERT_TRUE(drainUntil([&] { return lost(); }));
    EXPECT_THAT(run->connection().reason, HasSubstr("not the control protocol"));
    EXPECT_TRUE(peer->closedWithoutMore());
}

}  // namespace
}  // namespace corvane

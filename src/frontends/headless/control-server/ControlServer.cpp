/*
 * Ties a run to the clients of its control socket. A client's line is decoded on the listener's
 * thread and posted to the main thread, where the dispatcher or subscribe() makes the answer that
 * goes back through the listener. In the other direction, console text and run changes become
 * events for subscribed clients. consoleMutex_ covers the kept console and each change of the
 * listener pointer, because the console sink may be called from any thread.
 */
#include "frontends/headless/control-server/ControlServer.h"

#include <nlohmann/json.hpp>

namespace corvane::headless {

ControlServer::ControlServer(RunApi& run, Options options)
    : run_(run),
      options_(std::move(options)),
      dispatcher_(run, options_.documentPath, options_.report, options_.instance) {}

ControlServer::~ControlServer() {
    stop();
}

// When the bind fails, nothing has been registered with the run and listener_ stays null, so a
// later stop() returns at once.
std::optional<std::string> ControlServer::start() {
    if (listener_) return std::nullopt;
    BindOutcome bound = bindControlSocket(options_.socketPath, options_.name);
    if (!bound.socket) return bound.error;
    {
        MutexLock lock(consoleMutex_);
        backlog_.append(run_.consoleText());
    }
    run_.addConsoleSink(this);
    sinkAdded_ = true;
    // Lines may arrive as soon as the listener runs; they reach the main thread later.
    auto listener = std::make_shared<ControlListener>(
        std::move(*bound.socket),
        [this](ControlListener::ClientId client, const PeerCredentials& peer, std::string line) {
            lineArrived(client, peer, std::move(line));
        },
        options_.listener);
    {
        // The console sink reads it from whichever thread writes the console.
        MutexLock lock(consoleMutex_);
        listener_ = std::move(listener);
    }
    // The pointer is stored before the thread runs, because lineArrived answers through listener_
    // from that thread and could otherwise find it null.
    listener_->start();
    runListener_ = run_.addListener([this](RunChange change) { runChanged(change); });
    return std::nullopt;
}

void ControlServer::stop() {
    if (!listener_) return;
    // The answers come first because shutdown stops the listener once it has written what is
    // queued.
    answerWaitingQuits();
    run_.removeListener(runListener_);
    if (sinkAdded_) run_.removeConsoleSink(this);
    sinkAdded_ = false;
    // A client that reads gets its last answers; one that does not keeps nobody waiting.
    listener_->shutdown(std::chrono::milliseconds(500));
    std::shared_ptr<ControlListener> last;
    {
        MutexLock lock(consoleMutex_);
        // Taken under the lock but let go after it. A consoleText call that copied the pointer
        // earlier keeps the listener alive until it has woken it.
        last = std::move(listener_);
    }
    // Functions already posted may still run on the main thread after this; they find alive_
    // expired and return without touching the server.
    alive_.reset();
}

void ControlServer::lineArrived(ControlListener::ClientId client, const PeerCredentials& peer,
                                std::string line) {
    // Decoded here, off the main thread; a line that is no request is answered at once.
    DecodedRequest decoded = decodeRequest(line);
    if (!decoded.request) {
        listener_->answer(client, encodeError(decoded.id, "bad request", decoded.error));
        return;
    }
    CommandSource source{CommandSource::Kind::control, controlClientDetail(peer.uid, peer.pid)};
    // The request moves into the function because decoded is gone by the time it runs. The weak
    // pointer is tested on the main thread, where stop() also runs, so the server cannot be
    // stopped between the test and carryOut.
    options_.postToMain([this, alive = std::weak_ptr<Alive>(alive_), client,
                         request = std::move(*decoded.request), source = std::move(source)] {
        if (alive.expired()) return;
        carryOut(client, request, source);
    });
}

void ControlServer::carryOut(ControlListener::ClientId client, const ControlRequest& request,
                             const CommandSource& source) {
    if (request.kind == RequestKind::subscribe) {
        subscribe(client, request);
        return;
    }
    ControlDispatcher::Outcome outcome = dispatcher_.handle(request, source);
    if (request.kind == RequestKind::quit && outcome.done && options_.quitAccepted) {
        options_.quitAccepted();
    }
    if (outcome.waitForEnd) {
        // This quit gets no answer yet; its client and request id are kept until stop() answers
        // it.
        waitingQuits_.push_back({client, request.id});
        return;
    }
    listener_->answer(client, std::move(outcome.answer));
}

void ControlServer::subscribe(ControlListener::ClientId client, const ControlRequest& request) {
    {
        // Under the console's lock, so no console text falls between the kept part and
        // the first event.
        MutexLock lock(consoleMutex_);
        const ConsoleBacklog::Since kept =
            backlog_.since(static_cast<std::uint64_t>(request.count));
        std::vector<ControlListener::Line> first;
        // A gap says replaced even when the run has written nothing yet: the client's old
        // text is not this run's.
        if (!kept.text.empty() || kept.gap) {
            for (std::string& event : consoleEvents(kept.offset, kept.text, kept.gap)) {
                first.push_back(std::make_shared<const std::string>(std::move(event)));
            }
        }
        // If the kept part starts at offset 40 and the total is 100, the client is told 40 and
        // 100, and its next console event starts at 100.
        const nlohmann::json result{{"offset", kept.offset}, {"total", backlog_.total()}};
        listener_->answerAndSubscribe(client, encodeOk(request.id, result.dump()), first);
    }
    listener_->wake();
}

void ControlServer::runChanged(RunChange change) {
    if (listener_->subscriberCount() == 0) return;
    std::string event;
    switch (change) {
        case RunChange::phase:
            event = phaseEvent(runPhaseName(run_.status().phase));
            break;
        case RunChange::players:
            event = playersEvent(run_.players());
            break;
        case RunChange::map:
            event = mapEvent(run_.status().map);
            break;
        case RunChange::status:
            event = statusEvent(run_.status(), run_.notices());
            break;
    }
    listener_->publish(std::make_shared<const std::string>(std::move(event)));
}

void ControlServer::answerWaitingQuits() {
    for (const WaitingQuit& waiting : waitingQuits_) {
        listener_->answer(waiting.client, dispatcher_.quitAnswer(waiting.id));
    }
    waitingQuits_.clear();
}

void ControlServer::consoleText(std::string_view text, bool replaced) {
    // Empty text still matters when it replaces: clients must learn that their old text no longer
    // holds.
    if (text.empty() && !replaced) return;
    std::shared_ptr<ControlListener> listener;
    {
        MutexLock lock(consoleMutex_);
        // Read before the append, so the event carries the place where its text starts: with a
        // total of 100 so far, the new text goes out at offset 100.
        const std::uint64_t offset = backlog_.total();
        backlog_.append(text);
        // With nobody subscribed the text is only kept.
        if (listener_ && listener_->subscriberCount() > 0) {
            listener = listener_;
            for (std::string& event : consoleEvents(offset, text, replaced)) {
                listener->enqueueEvent(std::make_shared<const std::string>(std::move(event)));
            }
        }
    }
    if (listener) listener->wake();
}

}  // namespace corvane::headless

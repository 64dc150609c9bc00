/*
 * Shows a run reached over a transport in the program's own outlets, and puts those outlets back
 * afterwards. attach() saves their states, builds the RemoteRun with the view and actions that
 * work on it, and starts it last; detach() takes these down and restores the states. A run still
 * unfinished at that point waits in finishing_ until a later attach() finds it finished or the
 * destructor drops it.
 */
#include "app/AttachController.h"

#include "app/ApplicationBadge.h"

namespace corvane {

namespace {

// What attaching writes: the management window's outlets and the commands it switches.
constexpr Outlet kAttachWrites[] = {
    outlet::manServerName,    outlet::manServerStatus,     outlet::manSpinner,
    outlet::manCurrentMap,    outlet::noOfPlayers,         outlet::manRestartCount,
    outlet::playerTable,      outlet::mapSelector,         outlet::mapSelectorButton,
    outlet::manSetBotsLabel,  outlet::manQuitButton,       outlet::currentServMess,
    outlet::managementWindow, outlet::mainWindow,          outlet::launchButton,
    outlet::launchMenuItem,   outlet::stopMenuItem,        outlet::fileNewMenuItem,
    outlet::fileOpenMenuItem, outlet::fileRecentMenuItem,  outlet::mapMenuItem,
    outlet::talkMenuItem,     outlet::kickMenuItem,        outlet::banMenuItem,
    outlet::quitMenuItem,     outlet::restartMenuItem,     outlet::cancelRestartMenuItem,
    outlet::prefsMenuItem,    outlet::checkUpdateMenuItem, outlet::attachMenuItem,
    outlet::detachMenuItem,   outlet::reconnectMenuItem,   outlet::rconCommandText,
};

}  // namespace

AttachController::AttachController(Controls& controls, Platform& platform,
                                   std::function<bool()> localRunInProgress)
    : controls_(controls),
      platform_(platform),
      localRunInProgress_(std::move(localRunInProgress)),
      presenter_(controls, platform) {
    // Nothing is attached yet, so neither command has a run to act on.
    controls_.setEnabled(outlet::detachMenuItem, false);
    controls_.setEnabled(outlet::reconnectMenuItem, false);
}

AttachController::~AttachController() {
    // detach() may move an unfinished run into finishing_, so the list is cleared after it.
    detach();
    finishing_.clear();
}

bool AttachController::attach(Target target) {
    // One remote run at a time, and none beside a local run; an empty localRunInProgress_ counts
    // as no local run.
    if (remote_ || (localRunInProgress_ && localRunInProgress_())) return false;
    forgetFinished();
    // Taken before the view exists, so that detach() brings back what was shown before attaching.
    saved_ = save();
    remote_ = std::make_unique<RemoteRun>(platform_, std::move(target.transport),
                                          RemoteRun::Events{[this] { connectionChanged(); },
                                                            [this](const CommandResult& refusal) {
                                                                if (actions_)
                                                                    actions_->showRefusal(refusal);
                                                            }});
    view_ = std::make_unique<AttachedView>(*remote_, controls_, platform_, presenter_, target.name,
                                           target.host);
    // The run's own document holds its bots' limit; the run checks it.
    actions_ = std::make_unique<ManagementActions>(*remote_, controls_, platform_);
    // Started only now because connectionChanged() ignores events without a view, and refusals are
    // dropped without actions_.
    remote_->start();
    return true;
}

void AttachController::detach() {
    if (!remote_) return;
    // Both hold a reference to *remote_, so they go before it. With view_ empty, a change reported
    // during stop() raises no alert.
    actions_.reset();
    view_.reset();
    remote_->stop();
    if (remote_->finished()) {
        remote_.reset();
    } else {
        finishing_.push_back(std::move(remote_));
    }
    restore(saved_);
    saved_ = {};
    updateApplicationBadge(platform_, 0);
    // The posted call captures the platform and not this, since the destructor also comes through
    // here and the controller may be gone when it runs.
    Platform& platform = platform_;
    platform_.postToMain([&platform] { platform.bringToFront(outlet::mainWindow); });
}

void AttachController::reconnect() {
    if (remote_) remote_->reconnect();
}

void AttachController::selectionChanged() {
    if (view_) view_->selectionChanged();
}

// A run that was attached once and is then lost without a transport message only updates the view,
// with no beep or alert.
void AttachController::connectionChanged() {
    if (!remote_ || !view_) return;
    view_->connectionChanged();
    const RemoteRun::ConnectionState state = remote_->connection();
    // The transport's own message (ssh's: a password asked, an unknown host key), or a
    // first attempt that found nothing, deserves more than the status line.
    if (state.state == RemoteRun::Connection::lost &&
        (state.transportMessage || !state.everAttached)) {
        platform_.beep();
        platform_.runAlert({AlertKind::attachFailed, state.reason});
    }
}

void AttachController::forgetFinished() {
    std::erase_if(finishing_, [](const auto& run) { return run->finished(); });
}

// An outlet that attaching changes but kAttachWrites lacks would keep the remote run's value after
// detach(). The console text is saved separately, as theText is not in that list.
AttachController::Saved AttachController::save() const {
    Saved saved;
    for (const Outlet o : kAttachWrites) saved.outlets.emplace_back(o, controls_.state(o));
    saved.console = controls_.text(outlet::theText);
    return saved;
}

// Replaces each outlet's whole state, so whatever changed in it while attached is discarded.
void AttachController::restore(const Saved& saved) {
    controls_.setText(outlet::theText, saved.console);
    for (const auto& [o, state] : saved.outlets) {
        // An init-capture: clang before 16 cannot capture a structured binding.
        controls_.update(
            o, [&before = state](ControlState& s) { s = before; },
            {Aspect::text, Aspect::integer, Aspect::enabled, Aspect::colour, Aspect::visible,
             Aspect::title, Aspect::items, Aspect::rows, Aspect::selection, Aspect::animating});
    }
}

}  // namespace corvane

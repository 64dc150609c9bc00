#include "document/DocumentCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "common/Alerts.h"
#include "common/BuildConfig.h"
#include "common/IntegerValue.h"
#include "common/Text.h"
#include "document/KeptBans.h"
#include "document/RecoveryCopy.h"
#include "maps/GameTypes.h"

namespace corvane {

namespace {

// "/srv/a.corvanebrk" gives "/srv", a file in the root gives "/" and not an empty text, and a bare
// name gives an empty text.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

DocumentCommands::DocumentCommands(Controls& controls, Platform& platform, ServerSettings& settings,
                                   PreferenceStore& preferences)
    : controls_(controls),
      platform_(platform),
      settings_(settings),
      recent_(preferences),
      tracker_(settings) {}

DocumentParts& DocumentCommands::parts() const {
    // Every front end attaches the parts before it shows a window.
    if (!parts_) std::abort();
    return *parts_;
}

void DocumentCommands::newFile() {
    if (!checkForChangedDocument()) return;
    // The game type first, so that the new rotation is the first game type's own default.
    if (selectGameType(0)) parts().getMapsFromDisk();
    parts().setDefaultRotation();
    parts().runAllDefaultGroups();
    setDocumentCurrentState();
    currentFileName_.clear();
    restoredCopy_.clear();
    setServerEdited(false);
    controls_.setText(outlet::representedFile, "");
    controls_.setTitle(outlet::mainWindow, std::string(mainWindowTitle));
}

void DocumentCommands::loadServerConfig(const std::string& requested) {
    if (controls_.text(outlet::statusMessage) == serverRunningStatus) {
        alertWithHelp(platform_, AlertKind::cannotOpenFile,
                      "You cannot open a file while the server is running.", HelpTopic::fileClosed);
        return;
    }
    if (!checkForChangedDocument()) return;

    std::string path = requested;
    if (path.empty()) {
        OpenPanelRequest request;
        request.startFolder = folderOf(currentFileName_);
        request.fileType = documentExtension.substr(1);
        request.recoveryCopies = true;
        if (auto chosen = platform_.runOpenPanel(request)) path = *chosen;
    }
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;

    // Only regular files are read: opening a FIFO or a device could block or never end.
    const auto contents = S_ISREG(st.st_mode) ? readDocumentFile(path) : std::nullopt;
    if (!contents) {
        alertWithHelp(platform_, AlertKind::damagedFile, "The file cannot be opened.",
                      HelpTopic::fileDamaged);
        return;
    }

    if (isRecoveryCopy(path)) {
        // A copy is never the document: its changes go back into the one they were made to.
        const std::string document = documentOfRecoveryCopy(path, *contents);
        currentFileName_ = document;
        takeOver(*contents);
        setDocumentCurrentState();
        setServerEdited(true);
        if (document.empty()) {
            controls_.setText(outlet::representedFile, "");
            controls_.setTitle(outlet::mainWindow, std::string(mainWindowTitle));
        } else {
            representFile(document);
            recent_.add(document);
        }
        // Changes nobody has looked at yet are not launched by themselves.
        autoStartFile_ = false;
        restoredCopy_ = path;
        recent_.remove(path);
    } else {
        currentFileName_ = path;
        restoredCopy_.clear();
        takeOver(*contents);
        setServerEdited(false);
        setDocumentCurrentState();
        representFile(path);
        autoStartFile_ = toLowerAscii(path).find("autostart.corvanebrk") != std::string::npos;
        recent_.add(path);
    }

    const auto version = contents->strings.find(versionKey);
    if (version == contents->strings.end() || version->second != build::versionString) {
        setServerEdited(true);
        alertWithHelp(platform_, AlertKind::olderVersionFile,
                      "Missing settings will be set to current values.", HelpTopic::oldFile);
    }
    parts().checkRconPass();
}

// Walks the settings table, not the file, so values are applied in the table's order. A list the
// file lacks leaves the present one standing; a missing string does the same unless its setting is
// marked defaultWhenMissing.
void DocumentCommands::takeOver(const DocumentContents& contents) {
    bool gameTypeChanged = false;
    for (const auto& setting : settingsTable()) {
        if (setting.key == "banList") {
            if (contents.banList) parts().setBanList(*contents.banList);
            continue;
        }
        if (setting.key == "selectedMaps") {
            if (contents.selectedMaps) parts().setRotation(*contents.selectedMaps);
            continue;
        }
        const auto value = contents.strings.find(setting.key);
        if (setting.kind == SettingKind::index) {
            if (value != contents.strings.end()) {
                // A position outside the known game types is ignored and the present selection
                // stays. The maps are read again only after the loop, once everything else is in
                // place.
                gameTypeChanged = selectGameType(integerValue(value->second));
            }
            continue;
        }
        if (value != contents.strings.end()) {
            settings_.setFromText(setting, value->second);
        } else if (setting.defaultWhenMissing) {
            settings_.setFromText(setting, defaultText(setting));
        }
        // The label repeats the server's name and is refreshed even when the file had no name,
        // because a default may have been set.
        if (setting.outlet == outlet::serverName) {
            controls_.setText(outlet::serverNameLabel, controls_.text(outlet::serverName));
        } else if (setting.outlet == outlet::onlineServer3) {
            parts().enableOnlineServerItems();
        }
    }
    parts().refreshSelectedTableTitle();
    // All three rules, not only the online one, so that no control's enabled state
    // contradicts the switch the document just set.
    parts().applySwitchRules();
    // Otherwise the available maps would still be those of the previous game type.
    if (gameTypeChanged) parts().getMapsFromDisk();
}

bool DocumentCommands::selectGameType(int position) {
    if (position < 0 || position >= static_cast<int>(gameTypes.size())) return false;
    // Compared before the control is written; afterwards the two would be equal and no change
    // could be reported.
    const bool changed = controls_.integer(outlet::gameType) != position;
    controls_.setInteger(outlet::gameType, position);
    controls_.setText(outlet::gameType,
                      std::string(gameTypes[static_cast<std::size_t>(position)].title));
    return changed;
}

bool DocumentCommands::saveServerConfig(bool askForName) {
    if (askForName || currentFileName_.empty()) {
        SavePanelRequest request;
        request.startFolder = folderOf(currentFileName_);
        request.proposedName = untitledDocumentName;
        request.fileType = documentExtension.substr(1);
        const auto chosen = platform_.runSavePanel(request);
        if (!chosen || chosen->empty()) return false;
        std::string path = *chosen;
        if (!endsWith(path, documentExtension)) path += documentExtension;
        currentFileName_ = path;
    }
    const std::string path = currentFileName_;
    const DocumentContents contents = collect();
    if (!writeDocumentFile(path, contents)) {
        // The file on disk is as it was; the bans made since may be nowhere else.
        const std::vector<std::string> bans = contents.banList.value_or(std::vector<std::string>{});
        KeptBans kept;
        if (!bans.empty()) {
            kept = keepBans(path, bans, std::time(nullptr));
            for (const std::string& line : keptBansReport(bans, kept)) {
                std::fprintf(stderr, "corvane: %s\n", line.c_str());
            }
        }
        alertWithHelp(platform_, AlertKind::saveFailed, failedSaveMessage(path, bans, kept),
                      HelpTopic::savingFiles);
        return false;
    }
    if (const std::size_t dropped = unstorableCharacters(contents); dropped > 0) {
        platform_.systemLog(unstorableCharactersLogLine(dropped, path));
    }
    setServerEdited(false);
    setDocumentCurrentState();
    representFile(path);
    recent_.add(path);
    // The restored changes are in the document now.
    if (!restoredCopy_.empty()) removeRecoveryCopy(std::exchange(restoredCopy_, {}));
    return true;
}

// The counterpart of takeOver. It stamps the running build's version, which loadServerConfig
// compares on the next opening, and takes settings as their text, numbers included.
DocumentContents DocumentCommands::collect() const {
    DocumentContents contents;
    contents.strings.emplace(std::string(versionKey), build::versionString);
    for (const auto& setting : settingsTable()) {
        if (setting.key == "banList") {
            contents.banList = parts().banList();
        } else if (setting.key == "selectedMaps") {
            contents.selectedMaps = parts().rotation();
        } else {
            contents.strings.emplace(std::string(setting.key), settings_.text(setting));
        }
    }
    return contents;
}

void DocumentCommands::representFile(const std::string& path) {
    controls_.setText(outlet::representedFile, path);
    controls_.setTitle(outlet::mainWindow, lastComponent(path));
}

bool DocumentCommands::applicationOpenFile(const std::string& path) {
    if (appLaunchFinished_) {
        loadServerConfig(path);
    } else {
        // One request is held: a second one before start-up has finished replaces the first.
        requestedFile_ = path;
    }
    return true;
}

void DocumentCommands::openRequestedFile() {
    if (!requestedFile_) return;
    const std::string path = *requestedFile_;
    // Cleared before loading, so a request is loaded once even if this is called again.
    requestedFile_.reset();
    loadServerConfig(path);
}

std::optional<std::string> DocumentCommands::keepUnsavedChanges() {
    if (!documentDiffers()) return std::nullopt;
    DocumentContents contents = collect();
    // A copy in the state folder names its document; beside it, the place says it.
    if (!currentFileName_.empty()) {
        contents.strings.emplace(std::string(recoveredFromKey), currentFileName_);
    }
    std::string error;
    for (const std::string& path :
         {recoveryCopyBeside(currentFileName_), recoveryCopyInStateFolder(currentFileName_)}) {
        if (path.empty()) continue;
        if (!makeFolderOf(path)) {
            error = "cannot make the folder of " + path;
            continue;
        }
        const WriteResult written = writeDocumentFile(path, contents);
        if (!written) {
            error = written.error;
            continue;
        }
        platform_.systemLog(
            "Unsaved changes of " +
            (currentFileName_.empty() ? std::string("an untitled document") : currentFileName_) +
            " were written to " + path + ".");
        recent_.add(path);
        return path;
    }
    platform_.systemLog("Unsaved changes could not be kept: " + error + ".");
    return std::nullopt;
}

bool DocumentCommands::checkDocumentEdited() {
    // The mark is set here but not cleared: putting a value back by hand leaves a document marked
    // earlier still edited. Entries still being typed are not counted, unlike in documentDiffers.
    if (tracker_.differsFromSnapshot()) setServerEdited(true);
    return serverEdited();
}

bool DocumentCommands::checkForChangedDocument() {
    if (!checkDocumentEdited()) return true;
    platform_.beep();
    const int choice = platform_.runAlert(
        {AlertKind::configurationChanged, "Would you like to save your changes?"});
    if (choice == 1) {  // "No": the changes are discarded, restored ones with their copy
        if (!restoredCopy_.empty()) removeRecoveryCopy(std::exchange(restoredCopy_, {}));
        return true;
    }
    if (choice != 0) return false;  // "Cancel", Escape or closing the box: the caller stops
    // A "Yes" whose save failed or was cancelled must not let the caller discard the changes.
    return saveServerConfig(false);
}

DocumentCommands::~DocumentCommands() {
    if (openListener_ != 0) controls_.removeListener(openListener_);
}

void DocumentCommands::offerRecoveryCopiesSoon() {
    platform_.postToMain([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.lock()) return;
        if (controls_.enabled(outlet::fileOpenMenuItem)) {
            offerRecoveryCopies();
            return;
        }
        // A run (the auto-start launch) or an attached window holds Open, and a restore is
        // an Open: the questions wait until a document can be opened.
        if (openListener_ != 0) return;
        openListener_ = controls_.addListener([this](Outlet o, Aspect aspect) {
            if (o != outlet::fileOpenMenuItem || aspect != Aspect::enabled ||
                !controls_.enabled(o)) {
                return;
            }
            controls_.removeListener(std::exchange(openListener_, 0));
            offerRecoveryCopiesSoon();
        });
    });
}

void DocumentCommands::offerRecoveryCopies() {
    for (const FoundRecoveryCopy& found : recoveryCopiesToOffer(recent_.list())) {
        // Already in the window: opened by name at start-up.
        if (found.copy == restoredCopy_) continue;
        const int choice =
            platform_.runAlert({AlertKind::recoveryCopyFound, recoveryQuestion(found)});
        if (choice == 0) {
            // The window holds one document: the other copies wait for the next start
            // rather than for a save prompt over the changes just restored.
            loadServerConfig(found.copy);
            return;
        }
        if (choice == 1) removeRecoveryCopy(found.copy);
        // "Later", Escape or the close button: asked again at the next start.
    }
}

void DocumentCommands::removeRecoveryCopy(const std::string& copy) {
    recent_.remove(copy);
    if (::unlink(copy.c_str()) != 0 && errno != ENOENT) {
        platform_.systemLog("The recovery copy " + copy +
                            " could not be removed: " + std::strerror(errno) + ".");
    }
}

}  // namespace corvane

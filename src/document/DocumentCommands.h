// The document commands Open, Save, Save As and New, the system's requests to open a
// file, and the change tracking with its save prompt.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Platform.h"
#include "common/PreferenceStore.h"
#include "document/ChangeTracker.h"
#include "document/DocumentFile.h"
#include "document/DocumentParts.h"
#include "document/RecentDocuments.h"
#include "model/Controls.h"
#include "settings/ServerSettings.h"

namespace corvane {

// What the status line reads while a server runs; no document may be opened then.
inline constexpr std::string_view serverRunningStatus = "The server is running.";
inline constexpr std::string_view untitledDocumentName = "Untitled Server.corvanebrk";
// The main window's title while no document has a name.
inline constexpr std::string_view mainWindowTitle = "Corvane Breakthrough";

class DocumentCommands {
  public:
    DocumentCommands(Controls& controls, Platform& platform, ServerSettings& settings,
                     PreferenceStore& preferences);
    DocumentCommands(const DocumentCommands&) = delete;
    DocumentCommands& operator=(const DocumentCommands&) = delete;
    ~DocumentCommands();

    // The maps, ban list and defaults the commands work with; needed before any command.
    void attachParts(DocumentParts& parts) { parts_ = &parts; }

    // Menu commands.
    void loadFile() { loadServerConfig({}); }
    bool saveFile() { return saveServerConfig(false); }
    bool saveAsFile() { return saveServerConfig(true); }
    void newFile();

    // Opens the document at path; the empty path lets the administrator choose one. A
    // recovery copy is restored instead: its changes, marked unsaved, in the document they
    // belong to (an untitled one for a document never saved); saving them, or answering
    // "No" to the save prompt, removes the copy.
    void loadServerConfig(const std::string& path);
    // Saves, asking for a name when askForName is set or the document has none. Answers
    // whether the document was written.
    bool saveServerConfig(bool askForName);

    // The system's request to open a file (command line, drop, double click): loaded at
    // once after start-up, kept for start-up before. Always answers true.
    bool applicationOpenFile(const std::string& path);
    // Start-up's turn to load the file requested while the program was starting.
    void openRequestedFile();

    // Change tracking.
    void setDocumentCurrentState() { tracker_.takeSnapshot(); }
    // Marks the document edited when a tracked setting differs; answers serverEdited.
    bool checkDocumentEdited();
    // Offers to save unsaved changes. Answers whether the caller may go on: false when
    // the administrator cancelled, or chose to save and the document was not saved.
    bool checkForChangedDocument();

    // Whether the document holds unsaved changes, entries still being typed included,
    // without marking it edited: for the title's marker.
    bool documentDiffers() const { return serverEdited() || tracker_.differsFromSnapshot(true); }
    // For an end nobody can be asked about (a signal, a log-out): writes unsaved changes to
    // a recovery copy beside the document, or in the state folder when that fails or the
    // document has no file; logs where, and lists it first in Open Recent. Answers its path;
    // nothing when there was nothing to keep or no copy could be written.
    std::optional<std::string> keepUnsavedChanges();
    // The next start's question for each recovery copy newer than its document (see
    // recoveryCopiesToOffer), newest first: Restore opens it as loadServerConfig does and
    // ends the questions, Discard removes the copy, Later (Escape, the close button) leaves
    // it for the next start. Soon: posted to the main thread, after what is queued there,
    // and while Open is unavailable (a run, an attached window) held until it is again.
    void offerRecoveryCopiesSoon();
    void offerRecoveryCopies();

    const std::string& currentFileName() const { return currentFileName_; }
    bool autoStartFile() const { return autoStartFile_; }
    void setAutoStartFile(bool value) { autoStartFile_ = value; }
    bool appLaunchFinished() const { return appLaunchFinished_; }
    void setAppLaunchFinished(bool value) { appLaunchFinished_ = value; }
    RecentDocuments& recentDocuments() { return recent_; }

  private:
    DocumentParts& parts() const;
    bool serverEdited() const { return controls_.integer(outlet::serverEdited) != 0; }
    void setServerEdited(bool edited) { controls_.setInteger(outlet::serverEdited, edited); }
    void takeOver(const DocumentContents& contents);
    // Selects a game-type position; answers whether the selection changed.
    bool selectGameType(int position);
    DocumentContents collect() const;
    void representFile(const std::string& path);
    // Removes a copy whose changes were restored and then saved or discarded, or discarded.
    void removeRecoveryCopy(const std::string& copy);

    Controls& controls_;
    Platform& platform_;
    ServerSettings& settings_;
    RecentDocuments recent_;
    ChangeTracker tracker_;
    DocumentParts* parts_ = nullptr;
    std::string currentFileName_;
    bool autoStartFile_ = false;
    bool appLaunchFinished_ = false;
    std::optional<std::string> requestedFile_;
    std::string restoredCopy_;  // the copy whose changes the window holds, unsaved
    // A posted question finds the commands gone when this has gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int openListener_ = 0;  // waits for Open to come back, for the questions
};

}  // namespace corvane

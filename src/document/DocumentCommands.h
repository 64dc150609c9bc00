// The document commands Open, Save, Save As and New, the system's requests to open a
// file, and the change tracking with its save prompt.
#pragma once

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

    // The maps, ban list and defaults the commands work with; needed before any command.
    void attachParts(DocumentParts& parts) { parts_ = &parts; }

    // Menu commands.
    void loadFile() { loadServerConfig({}); }
    bool saveFile() { return saveServerConfig(false); }
    bool saveAsFile() { return saveServerConfig(true); }
    void newFile();

    // Opens the document at path; the empty path lets the administrator choose one.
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
};

}  // namespace corvane

// What the document commands need of the rest of the program: the map lists, the ban
// list, the default groups and enable rules, and the password check.
#pragma once

#include <string>
#include <vector>

namespace corvane {

class DocumentParts {
  public:
    virtual ~DocumentParts() = default;

    // The ban list replaced, its string form rebuilt and the ban table reloaded.
    virtual void setBanList(std::vector<std::string> entries) = 0;
    // The rotation replaced; the caller refreshes the table afterwards.
    virtual void setRotation(std::vector<std::string> maps) = 0;
    virtual std::vector<std::string> banList() const = 0;
    virtual std::vector<std::string> rotation() const = 0;
    virtual void refreshSelectedTableTitle() = 0;
    // The built-in rotation of the selected game type; marks the document edited.
    virtual void setDefaultRotation() = 0;
    // The network, server, game and general defaults, in this order.
    virtual void runAllDefaultGroups() = 0;
    // The server-message, auto-kick and online enable rules, leaving serverEdited alone.
    virtual void applySwitchRules() = 0;
    virtual void enableOnlineServerItems() = 0;
    // Map discovery in the game folder for the selected game type.
    virtual void getMapsFromDisk() = 0;
    // Warns about a short remote-console password.
    virtual void checkRconPass() = 0;
};

}  // namespace corvane

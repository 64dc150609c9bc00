// The document's ban list: adding an address from the four octet fields, removing the
// selected entries, the string form that the running server side reads and extends, and
// the ban table's rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "model/Controls.h"

namespace corvane {

class BanListEditor {
  public:
    // markEdited marks the document as changed.
    BanListEditor(Controls& controls, Platform& platform, std::function<void()> markEdited);

    void addIP();     // the add button
    void removeIP();  // the remove button
    // Action of the octet fields, as the administrator types: Add follows them.
    void octetsEdited() { updateAddButton(); }
    // Whether Add may be used: auto-kick on, room in the list and all four octet fields
    // complete (0 to 255).
    bool canAdd() const;
    void updateAddButton();
    void setBanListString();
    // Takes the string form back as the list, after a run that banned players. Main
    // thread only, like every other operation here.
    void getBanlistFromBanlistString();

    // Empties the list, its string form and the table, as the server defaults do.
    void clear();
    // A document's list, taken as it is; the string form and the table follow.
    void setEntries(std::vector<std::string> entries);
    const std::vector<std::string>& entries() const { return banListArray_; }
    std::size_t size() const { return banListArray_.size(); }

    void reloadTable();

  private:
    void selectLastRow();

    Controls& controls_;
    Platform& platform_;
    std::function<void()> markEdited_;
    std::vector<std::string> banListArray_;
};

}  // namespace corvane

// One of the four fields of an address to ban: digits only, three at most; "." or a full
// field moves on to the next (a "." right after that stays), Backspace in an empty one back.
// A paste (keys, context menu, middle button, drop) replaces the selection: a dotted address
// fills the fields, a single octet goes into this one, anything else is refused. Main thread.
#pragma once

#include <QLineEdit>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace corvane::ui {

class OctetField : public QLineEdit {
  public:
    explicit OctetField(QWidget* parent = nullptr);

    // The four fields of one address, first octet first.
    static void link(const std::array<OctetField*, 4>& fields);

    // Sounds a refused paste; without it, the application's beep.
    std::function<void()> refused;

    // Text pasted here, over the selection: a whole dotted address fills all four fields, a
    // part of one the fields from this one on (when it fits), a single octet (0 to 255)
    // replaces the selection when the field can hold the result. Anything else leaves the
    // fields as they were and is refused (false). The fields changed tell their edits as
    // typing does.
    bool pasteText(const QString& pasted);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool pasteParts(const std::vector<std::string>& parts);
    void refuse();
    void moveTo(int index, bool selectAll);

    std::array<OctetField*, 4> fields_{};
    int index_ = 0;
    bool enteredByItself_ = false;  // the previous field was full and moved on to this one
};

}  // namespace corvane::ui

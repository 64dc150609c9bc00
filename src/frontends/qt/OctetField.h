// One of the four fields of an address to ban: digits only, three at most; "." or a full
// field moves on to the next (a "." right after that stays), Backspace in an empty one back; a
// dotted address pasted into any of them fills the four. Main thread.
#pragma once

#include <QLineEdit>
#include <array>

namespace corvane::ui {

class OctetField : public QLineEdit {
  public:
    explicit OctetField(QWidget* parent = nullptr);

    // The four fields of one address, first octet first.
    static void link(const std::array<OctetField*, 4>& fields);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class OctetValidator;
    // A dotted address pasted here: the fields it fills get their pieces, as typed.
    void spread(const std::vector<std::string>& parts, int start);
    void moveTo(int index, bool selectAll);

    std::array<OctetField*, 4> fields_{};
    int index_ = 0;
    bool enteredByItself_ = false;  // the previous field was full and moved on to this one
};

}  // namespace corvane::ui

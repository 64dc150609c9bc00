// The management window's console: the server's output in a read-only monospace view that
// can be selected, copied, searched (Ctrl+F) and saved to a file.
#pragma once

#include <QFont>
#include <QList>
#include <QWidget>
#include <functional>

#include "common/Platform.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace corvane::ui {

// The first of candidates whose face Qt reports as fixed-pitch; the first when none is.
// Main thread.
QFont firstFixedPitchFont(const QList<QFont>& candidates);

// The console's font: the desktop's fixed font when its face really is fixed-pitch, else
// the monospace family, DejaVu Sans Mono or Liberation Mono at the same size. Main thread.
QFont consoleFont();

class ConsolePane : public QWidget {
  public:
    // The platform asks where to save and tells of a failure.
    explicit ConsolePane(Platform& platform, QWidget* parent = nullptr);

    QPlainTextEdit* view() const { return view_; }

    // Shows the find bar with its field focused.
    void showFind();
    // Selects the next (or previous) match after the cursor, wrapping around; answers
    // whether the text was found.
    bool findNext(bool backwards = false);

    // Asks for a file name and writes the console text there.
    void saveConsole();
    // Writes the console text to path; answers an error text, empty when written.
    QString saveConsoleTo(const QString& path) const;

    // Brings the view up to date with the console text before it is searched or saved.
    std::function<void()> catchUp;
    // Told true when a match is shown, so the view stays on it as the console grows, and
    // false when the find bar closes.
    std::function<void(bool)> holdView;

  private:
    Platform& platform_;
    QPlainTextEdit* view_;
    QWidget* findBar_;
    QLineEdit* findField_;
    QLabel* findResult_;
};

}  // namespace corvane::ui

/*
 * Shows the console text in a read-only view, with a find bar below it and a way to save the text
 * to a file. Finding and saving both work on what the view holds, so each first calls catchUp,
 * when set, to bring in text still waiting. A match asks through holdView that the view stay put,
 * and closing the find bar releases it.
 */
#include "frontends/qt/ConsolePane.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

#include "common/AtomicFile.h"
#include "frontends/qt/BandedScrollBars.h"
#include "model/Outlets.h"

namespace corvane::ui {

// QFontInfo tells about the font really matched, not the one asked for. With a first candidate
// that is not fixed-pitch and a second that is, the second wins; when none is, the first is used,
// and an empty list gives the default font.
QFont firstFixedPitchFont(const QList<QFont>& candidates) {
    for (const QFont& font : candidates) {
        if (QFontInfo(font).fixedPitch()) return font;
    }
    return candidates.isEmpty() ? QFont() : candidates.front();
}

QFont consoleFont() {
    // Qt's fixed font is what fontconfig matches for "monospace", which on some machines is
    // a face (Noto Sans Mono) that fontconfig does not mark as fixed-pitch.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QList<QFont> candidates{system};
    for (const char* family : {"monospace", "DejaVu Sans Mono", "Liberation Mono"}) {
        QFont font(QString::fromLatin1(family));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        // The point size is -1 for a font sized in pixels, and setPointSizeF takes only positive
        // sizes.
        if (system.pointSizeF() > 0) font.setPointSizeF(system.pointSizeF());
        candidates.append(font);
    }
    return firstFixedPitchFont(candidates);
}

ConsolePane::ConsolePane(Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    view_ = new QPlainTextEdit;
    view_->setObjectName(QString::fromUtf8(outlet::theText.data(), int(outlet::theText.size())));
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setFont(consoleFont());
    // Unwrapped, each line of text is one step of the vertical scroll bar, which the follower
    // relies on to keep its place.
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    paintScrollBarsInBands(view_);  // it moves at every status poll
    view_->setToolTip(tr("What the server prints. Select and copy freely; Ctrl+F finds text."));
    layout->addWidget(view_, 1);

    findBar_ = new QWidget;
    auto* bar = new QHBoxLayout(findBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* findLabel = new QLabel(tr("Find:"));
    bar->addWidget(findLabel);
    findField_ = new QLineEdit;
    findLabel->setBuddy(findField_);
    findField_->setObjectName(QStringLiteral("consoleFindField"));
    findField_->setClearButtonEnabled(true);
    findField_->setToolTip(tr("Text to find in the console; Return finds the next match."));
    bar->addWidget(findField_, 1);
    auto* previous = new QPushButton(tr("Previous"));
    auto* next = new QPushButton(tr("Next"));
    auto* done = new QPushButton(tr("Done"));
    bar->addWidget(previous);
    bar->addWidget(next);
    findResult_ = new QLabel;
    findResult_->setTextFormat(Qt::PlainText);
    bar->addWidget(findResult_);
    bar->addWidget(done);
    findBar_->setVisible(false);
    layout->addWidget(findBar_);

    connect(findField_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(done, &QPushButton::clicked, this, [this] {
        findBar_->setVisible(false);
        // Without this the view would stay at the last match instead of following new output.
        if (holdView) holdView(false);
        view_->setFocus();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
    // Escape counts only while the focus is within the find bar, and it clicks Done, so both ways
    // of closing release the view.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, done, &QPushButton::click);
}

void ConsolePane::showFind() {
    findBar_->setVisible(true);
    findField_->setFocus();
    findField_->selectAll();
}

// Searches from the cursor, which a match leaves selected, so repeated calls step through the
// matches. Answers whether one was found; an empty search text finds nothing and clears the old
// result.
bool ConsolePane::findNext(bool backwards) {
    if (catchUp) catchUp();
    const QString wanted = findField_->text();
    findResult_->clear();
    if (wanted.isEmpty()) return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    const auto shown = [this] {
        if (holdView) holdView(true);
        return true;
    };
    if (view_->find(wanted, flags)) return shown();
    // Wrap around: start again from the other end.
    const QTextCursor kept = view_->textCursor();
    QTextCursor from(view_->document());
    from.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    view_->setTextCursor(from);
    if (view_->find(wanted, flags)) return shown();
    view_->setTextCursor(kept);
    findResult_->setText(tr("Not found"));
    return false;
}

void ConsolePane::saveConsole() {
    SavePanelRequest request;
    request.startFolder = QDir::homePath().toStdString();
    request.proposedName = "corvane-console.txt";
    request.fileType = "txt";
    request.title = tr("Save console").toStdString();
    const std::optional<std::string> path = platform_.runSavePanel(request);
    // No path means that the panel was dismissed, which is no error and raises no alert.
    if (!path || path->empty()) return;
    const QString error = saveConsoleTo(QString::fromStdString(*path));
    if (!error.isEmpty()) platform_.runAlert({AlertKind::consoleNotSaved, error.toStdString()});
}

// Answers an empty string on success, otherwise the error's text; showing it is left to the
// caller.
QString ConsolePane::saveConsoleTo(const QString& path) const {
    if (catchUp) catchUp();
    const QByteArray text = view_->toPlainText().toUtf8();
    // The length is that of the UTF-8 bytes, which exceeds the character count once the text goes
    // beyond ASCII. Mode 0644 lets the owner write and everyone read.
    const WriteResult written = writeFileAtomically(
        path.toStdString(), std::string_view(text.constData(), std::size_t(text.size())), 0644);
    if (written) return {};
    return QString::fromStdString(written.error);
}

}  // namespace corvane::ui

#include "frontends/qt/ConsoleFollower.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>

namespace corvane::ui {

ConsoleFollower::ConsoleFollower(Controls& controls, QPlainTextEdit* view)
    : QObject(view), controls_(controls), view_(view) {
    // Appends must not pile up as undo steps of a view nobody edits.
    view_->document()->setUndoRedoEnabled(false);
    view_->setPlainText(QString::fromStdString(controls_.text(outlet::theText)));
    controls_.setTextTap(outlet::theText,
                         [pending = pending_](std::string_view text, bool replaced) {
                             take(*pending, text, replaced);
                         });
    // The model's own notice of the change, on the main thread, says when to look.
    listener_ = controls_.addListener([this](Outlet o, Aspect a) {
        if (a == Aspect::text && o == outlet::theText) schedule();
    });
}

ConsoleFollower::~ConsoleFollower() {
    controls_.removeListener(listener_);
    controls_.setTextTap(outlet::theText, {});
}

// On the writer's thread, in the order of the writes. What waits is bounded like the
// console itself: appends come only while the text is under its cap, and a replacement
// starts over.
void ConsoleFollower::take(Pending& pending, std::string_view text, bool replaced) {
    std::lock_guard lock(pending.mutex);
    if (replaced) {
        pending.text.assign(text);
        pending.replace = true;
    } else {
        pending.text.append(text);
    }
    pending.any = true;
}

void ConsoleFollower::schedule() {
    if (timer_.isActive()) return;
    // A write after a quiet spell shows at once; the ones that follow close behind it wait
    // for the next update.
    const qint64 left = sinceUpdate_.isValid() ? updateMilliseconds - sinceUpdate_.elapsed() : 0;
    if (left <= 0) {
        applyPending();
        return;
    }
    timer_.start(static_cast<int>(left), Qt::PreciseTimer, this);
}

void ConsoleFollower::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer_.stop();
    applyPending();
}

void ConsoleFollower::applyPending() {
    std::string text;
    bool replace = false;
    {
        std::lock_guard lock(pending_->mutex);
        if (!pending_->any) return;
        text.swap(pending_->text);
        replace = pending_->replace;
        pending_->replace = false;
        pending_->any = false;
    }
    const QString more = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (replace) {
        view_->setPlainText(more);
    } else if (!more.isEmpty()) {
        QTextCursor end(view_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(more);
    }
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->maximum());
    ++updates_;
    sinceUpdate_.start();
}

}  // namespace corvane::ui

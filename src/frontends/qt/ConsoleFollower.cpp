#include "frontends/qt/ConsoleFollower.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>

namespace corvane::ui {

ConsoleFollower::ConsoleFollower(RunApi& run, QPlainTextEdit* view)
    : QObject(view), run_(run), view_(view) {
    // Appends must not pile up as undo steps of a view nobody edits.
    view_->document()->setUndoRedoEnabled(false);
    view_->setPlainText(QString::fromStdString(run_.consoleText()));
    run_.addConsoleSink(this);
}

ConsoleFollower::~ConsoleFollower() {
    // Returns once no write is still telling this follower.
    run_.removeConsoleSink(this);
}

void ConsoleFollower::consoleText(std::string_view text, bool replaced) {
    // The first write after an update says when to look, on the main thread; the ones
    // that follow it close behind wait for that look.
    if (take(*pending_, text, replaced)) {
        QMetaObject::invokeMethod(
            this, [this] { schedule(); }, Qt::QueuedConnection);
    }
}

// On the writer's thread, in the order of the writes. What waits is bounded like the
// console itself: appends come only while the text is under its cap, and a replacement
// starts over.
bool ConsoleFollower::take(Pending& pending, std::string_view text, bool replaced) {
    std::lock_guard lock(pending.mutex);
    if (replaced) {
        pending.text.assign(text);
        pending.replace = true;
    } else {
        pending.text.append(text);
    }
    const bool first = !pending.any;
    pending.any = true;
    return first;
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

#include "frontends/qt/ConsoleFollower.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>
#include <algorithm>

#include "console/ConsoleChannel.h"

namespace corvane::ui {

ConsoleFollower::ConsoleFollower(RunApi& run, QPlainTextEdit* view)
    : QObject(view), run_(run), view_(view) {
    // Appends must not pile up as undo steps of a view nobody edits.
    view_->document()->setUndoRedoEnabled(false);
    const std::string text = run_.consoleText();
    pending_->seen = text.size();
    view_->setPlainText(QString::fromStdString(text));
    run_.addConsoleSink(this);
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->maximum());
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { scrolled(value); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { resized(); });
}

bool ConsoleFollower::following() const {
    return !held_ && atEnd_;
}

void ConsoleFollower::scrolled(int value) {
    if (adjusting_) return;
    atEnd_ = value >= view_->verticalScrollBar()->maximum();
    if (atEnd_) held_ = false;
}

// A view made taller or shorter keeps its end in sight while it follows, as a terminal does.
void ConsoleFollower::resized() {
    if (adjusting_ || !following()) return;
    adjusting_ = true;
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->maximum());
    adjusting_ = false;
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

// On the writer's thread, in the order of the writes. The run's text starts over with the
// write that comes once it is past its cap; any other replacement is a new text. What waits
// is bounded like the console itself: past the cap only its last lines wait, and the view
// starts over with them.
bool ConsoleFollower::take(Pending& pending, std::string_view text, bool replaced) {
    std::lock_guard lock(pending.mutex);
    if (replaced && pending.seen <= consoleCap) {
        pending.text.assign(text);
        pending.replace = true;
        pending.trim = false;
    } else {
        pending.text.append(text);
        if (replaced) pending.trim = true;
    }
    pending.seen = replaced ? text.size() : pending.seen + text.size();
    if (pending.text.size() > 2 * consoleCap) {
        std::size_t from = pending.text.size() - consoleCap;
        const std::size_t line = pending.text.find('\n', from);
        if (line != std::string::npos && line + 1 < pending.text.size()) from = line + 1;
        pending.text.erase(0, from);
        pending.replace = true;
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
    bool trim = false;
    {
        std::lock_guard lock(pending_->mutex);
        if (!pending_->any) return;
        text.swap(pending_->text);
        replace = pending_->replace;
        trim = pending_->trim;
        pending_->replace = false;
        pending_->trim = false;
        pending_->any = false;
    }
    QScrollBar* bar = view_->verticalScrollBar();
    const bool follow = following();
    const int top = bar->value();
    int dropped = 0;
    adjusting_ = true;
    const QString more = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (replace) {
        dropped = view_->document()->blockCount();
        view_->setPlainText(more);
    } else if (!more.isEmpty()) {
        QTextCursor end(view_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(more);
    }
    if (trim) dropped += trimTop();
    // Without wrapping, the scroll bar counts lines: the line at the top stays there.
    bar->setValue(follow ? bar->maximum() : std::max(0, top - dropped));
    atEnd_ = bar->value() >= bar->maximum();
    adjusting_ = false;
    ++updates_;
    sinceUpdate_.start();
}

int ConsoleFollower::trimTop() {
    QTextDocument* document = view_->document();
    const int excess = document->characterCount() - 1 - static_cast<int>(consoleCap);
    if (excess <= 0) return 0;
    QTextBlock first = document->findBlock(excess);
    if (first.position() < excess) first = first.next();
    if (!first.isValid()) return 0;
    const int lines = first.blockNumber();
    QTextCursor cut(document);
    cut.setPosition(first.position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    return lines;
}

}  // namespace corvane::ui

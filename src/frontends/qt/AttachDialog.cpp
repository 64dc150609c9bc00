/*
 * Lists the runs of a place on a background job and hands the chosen one to the owner's callback.
 * A listing starts on the main thread, which gives the worker copies of the place and ssh options
 * plus a shared eventfd to cancel it; the result comes back through the job's second callback and
 * fills the table. Closing the dialog bumps a generation number and signals the eventfd, so a late
 * result is recognised and dropped. A listing asked for while a cancelled one is still ending is
 * remembered and started from that one's end.
 */
#include "frontends/qt/AttachDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include <sys/eventfd.h>
#include <unistd.h>

namespace corvane::ui {

namespace {

using namespace std::chrono_literals;

// ssh may take its time to log in; this machine's sockets answer within a second each.
constexpr auto kSshListTime = 20s;
constexpr auto kLocalListTime = 5s;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The place as the status line names it.
QString placeName(const AttachPlace& place) {
    return place.ssh ? qs(place.ssh->text()) : QObject::tr("this computer");
}

}  // namespace

// The first listing waits for start(), so building the dialog contacts no host.
AttachDialog::AttachDialog(Platform& platform, SshOptions ssh, QWidget* parent)
    : QDialog(parent), platform_(platform), ssh_(std::move(ssh)), job_(platform) {
    setObjectName(QStringLiteral("attachDialog"));
    setWindowTitle(tr("Attach to a Running Server"));
    auto* layout = new QVBoxLayout(this);

    auto* hostRow = new QHBoxLayout;
    auto* hostLabel = new QLabel(tr("&Runs on:"));
    hostRow->addWidget(hostLabel);
    host_ = new QLineEdit;
    hostLabel->setBuddy(host_);
    host_->setObjectName(QStringLiteral("attachHost"));
    host_->setPlaceholderText(tr("this computer, or [USER@]HOST[:PORT] through ssh"));
    host_->setToolTip(
        tr("Empty for the runs of this computer. Another machine is reached with ssh, with "
           "the keys and agents you use there; it must run corvane-headless."));
    hostRow->addWidget(host_, 1);
    list_ = new QPushButton(tr("&List"));
    list_->setObjectName(QStringLiteral("listRunsButton"));
    list_->setToolTip(tr("List the runs of the host (of this computer when it is empty)."));
    // A push button in a dialog is auto-default, so with the focus on List, Return would otherwise
    // press it in place of the default Attach button.
    list_->setAutoDefault(false);
    hostRow->addWidget(list_);
    layout->addLayout(hostRow);

    runs_ = new QTableWidget(0, 3);
    runs_->setObjectName(QStringLiteral("attachRuns"));
    runs_->setToolTip(
        tr("The runs whose control sockets answer: the name of each, its phase "
           "and its document."));
    runs_->setHorizontalHeaderLabels({tr("Name"), tr("Phase"), tr("Document")});
    runs_->setSelectionBehavior(QAbstractItemView::SelectRows);
    runs_->setSelectionMode(QAbstractItemView::SingleSelection);
    runs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    runs_->verticalHeader()->setVisible(false);
    runs_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    runs_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(runs_, 1);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("attachStatus"));
    // Run errors and host names come from outside the program, so they are shown as typed and
    // never read as rich text.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    // Return never means Cancel, even while Attach waits for a run to choose.
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
    attach_ = buttons->addButton(tr("&Attach"), QDialogButtonBox::AcceptRole);
    attach_->setObjectName(QStringLiteral("attachButton"));
    attach_->setToolTip(
        tr("Show the chosen run in the management window. Detaching leaves it running."));
    attach_->setDefault(true);
    attach_->setEnabled(false);
    layout->addWidget(buttons);

    // Wired to choose() and not to accept(), so the dialog stays open when no run is selected.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { choose(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QPushButton::clicked, this, [this] { listRuns(); });
    host_->installEventFilter(this);
    connect(runs_, &QTableWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(runs_, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
    resize(640, 320);
}

// The body runs before the members are destroyed, so the listing has been signalled by the time
// job_ goes.
AttachDialog::~AttachDialog() {
    cancelListing();
}

// Signals the eventfd and lets go of it. The worker holds its own reference, so the descriptor
// stays open until the listing has finished with it. An empty cancel_ means that no listing is
// running or that it was already cancelled.
void AttachDialog::cancelListing() {
    if (!cancel_) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(cancel_->get(), &one, sizeof one);
    cancel_.reset();
}

void AttachDialog::done(int result) {
    // Bumped for every closing, even with no listing running: a listing started at generation 0
    // ends to find 1 and shows nothing.
    ++generation_;
    listAgain_ = false;
    cancelListing();
    QDialog::done(result);
}

bool AttachDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            listRuns();
            // Consumed here, since a Return passed on by the line edit would reach the dialog and
            // press the default Attach button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AttachDialog::start() {
    open();
    listRuns();
}

void AttachDialog::listRuns() {
    const AttachPlace place = attachPlaceOf(host_->text().toStdString());
    // A place that cannot be read leaves the table and the chosen run as they were; only the
    // status line changes.
    if (!place.ok()) {
        status_->setText(qs(place.error));
        return;
    }
    // A busy job without cancel_ is one that done() has already signalled. A busy job with cancel_
    // still set is a current listing, and the start below is then refused.
    if (job_.busy() && !cancel_) {
        // The listing of an earlier opening is still ending (cancelled): this one follows.
        listAgain_ = true;
    } else {
        // Shared by the worker, which fills it, and the end callback, which reads it afterwards.
        auto result = std::make_shared<RunList>();
        auto cancel = std::make_shared<UniqueFd>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        const SshOptions ssh = ssh_;
        const std::uint64_t generation = generation_;
        const bool started = job_.start(
            [place, ssh, result, cancel] {
                *result = listRunsOf(
                    place, ssh,
                    std::chrono::steady_clock::now() + (place.ssh ? kSshListTime : kLocalListTime),
                    cancel->get());
            },
            [this, place, result, generation] {
                if (generation != generation_) {
                    // The dialog closed meanwhile: nothing of that listing is shown. List
                    // is on again unless the listing asked for meanwhile follows.
                    if (listAgain_) {
                        listAgain_ = false;
                        // Queued, so the next listing starts from the event loop after this
                        // callback has returned, not from inside it.
                        QMetaObject::invokeMethod(
                            this, [this] { listRuns(); }, Qt::QueuedConnection);
                    } else {
                        list_->setEnabled(true);
                    }
                    return;
                }
                list_->setEnabled(true);
                cancel_.reset();
                show(place, *result);
            });
        if (!started) return;  // one listing at a time; List is off meanwhile
        // Set after the start succeeded, so a refused start does not replace the running listing's
        // descriptor.
        cancel_ = std::move(cancel);
    }
    list_->setEnabled(false);
    // Nothing to choose until the host's own runs are there.
    runs_->setRowCount(0);
    selectionChanged();
    status_->setText(tr("Listing the runs on %1…").arg(placeName(place)));
}

void AttachDialog::show(const AttachPlace& place, const RunList& list) {
    // Kept apart from the host field, which may be edited after the listing: Attach must go to the
    // place whose runs are shown.
    listed_ = place;
    runs_->setRowCount(0);
    for (const ListedRun& run : list.runs) {
        const int row = runs_->rowCount();
        runs_->insertRow(row);
        runs_->setItem(row, 0, new QTableWidgetItem(qs(run.name)));
        runs_->setItem(row, 1, new QTableWidgetItem(qs(run.phase)));
        runs_->setItem(row, 2, new QTableWidgetItem(qs(run.document)));
    }
    if (!list.error.empty()) {
        status_->setText(qs(list.error));
        // ssh's own message (a password asked, an unknown host key) is worth an alert.
        if (place.ssh) {
            platform_.beep();
            platform_.runAlert({AlertKind::attachFailed, list.error});
        }
    } else if (list.runs.empty()) {
        status_->setText(tr("No run answers on %1.").arg(placeName(place)));
    } else {
        status_->setText(tr("The runs on %1:").arg(placeName(place)));
        runs_->selectRow(0);
        // Return now attaches to the chosen run.
        runs_->setFocus();
    }
    selectionChanged();
}

void AttachDialog::selectionChanged() {
    // One selected row gives three items, one for each column, so the test is for more than none.
    attach_->setEnabled(runs_->selectedItems().size() > 0);
}

void AttachDialog::choose() {
    const QList<QTableWidgetItem*> selected = runs_->selectedItems();
    if (selected.isEmpty()) return;
    const QTableWidgetItem* nameItem = runs_->item(selected.first()->row(), 0);
    if (!nameItem) return;
    // The name and the place are taken from what the table shows. accept() passes through done(),
    // which ends any listing, and the callback runs after that, with the dialog already closed.
    const std::string name = nameItem->text().toStdString();
    accept();
    if (chosen) chosen(listed_, name);
}

}  // namespace corvane::ui

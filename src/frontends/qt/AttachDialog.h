// Server ▸ "Attach to a Running Server…": the runs of this computer, or of a host typed as
// [USER@]HOST[:PORT] and reached with ssh, listed on a thread of their own; Attach (or a
// double click) takes the chosen run, Cancel, Escape and the close button take none. List
// is off while a listing runs. Its parts are named attachHost, listRunsButton, attachRuns,
// attachStatus and attachButton.
//
// Threads: the main thread; the listing runs on the dialog's background job.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/AttachTargets.h"
#include "app/BackgroundJob.h"
#include "common/Platform.h"
#include "common/UniqueFd.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace corvane::ui {

class AttachDialog : public QDialog {
  public:
    AttachDialog(Platform& platform, SshOptions ssh, QWidget* parent = nullptr);
    // Cancels a listing still running, so that its end does not keep the program waiting.
    ~AttachDialog() override;

    // Shows the dialog (window-modal, without waiting) and lists the host field's runs.
    void start();
    // Lists the runs of the host field's place: this computer when it is empty.
    void listRuns();
    // Told when the administrator attaches to a run of the list; the dialog has closed.
    std::function<void(const AttachPlace& place, const std::string& name)> chosen;

  protected:
    // Return in the host field lists that host's runs, and attaches to nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // However the dialog closes (Attach, Cancel, Escape, its close button), a listing still
    // running is cancelled and its result never shown.
    void done(int result) override;

  private:
    void show(const AttachPlace& place, const RunList& list);
    void choose();
    void selectionChanged();
    void cancelListing();

    Platform& platform_;
    SshOptions ssh_;
    BackgroundJob job_;
    AttachPlace listed_;  // the place whose runs the table shows
    // Bumped as the dialog closes: a listing of an earlier opening is dropped.
    std::uint64_t generation_ = 0;
    std::shared_ptr<UniqueFd> cancel_;  // the running listing's (an eventfd)
    bool listAgain_ = false;            // asked for while a cancelled listing was still ending
    QLineEdit* host_;
    QPushButton* list_;
    QPushButton* attach_;
    QTableWidget* runs_;
    QLabel* status_;
};

}  // namespace corvane::ui

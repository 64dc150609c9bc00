// The main window's marks on the settings the server's configuration file writes
// otherwise than they are held (configAlteredSettings): a warning icon on the page that
// holds the field, and the reason after the field's own tooltip. They follow the values
// as the administrator types them and as the program writes them (a document, a default
// group), so a field is marked from the moment it holds such a character until it no
// longer does. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string_view>
#include <vector>

#include "model/Controls.h"
#include "settings/ServerSettings.h"

class QTabWidget;
class QWidget;

namespace corvane::ui {

class AlteredSettingMarks : public QObject {
  public:
    // pages: the main window's settings pages, their widgets already bound to the model
    // (the administrator's edits reach the model before the marks look at it).
    AlteredSettingMarks(Controls& controls, const ServerSettings& settings, QTabWidget& pages);
    ~AlteredSettingMarks() override;

    // Marks the fields and pages as the settings now stand.
    void refresh();

  private:
    struct Field {
        std::string_view key;
        QPointer<QWidget> widget;
        int page;
        QString plainTip;  // the tooltip without the reason, while marked
        bool marked = false;
    };

    Controls& controls_;
    const ServerSettings& settings_;
    QPointer<QTabWidget> pages_;
    std::vector<Field> fields_;
    std::vector<int> fieldPages_;  // the pages that hold a field, each once
    int listener_ = 0;
};

}  // namespace corvane::ui

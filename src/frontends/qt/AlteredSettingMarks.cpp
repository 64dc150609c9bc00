#include "frontends/qt/AlteredSettingMarks.h"

#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QSize>
#include <QStyle>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

#include "process/ServerConfig.h"
#include "settings/SettingsTable.h"

namespace corvane::ui {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Whether a change of the control may change what the file leaves out: a setting's own
// control, or the rotation's text form, which the file writes.
bool feedsTheFile(Outlet o) {
    if (o == outlet::mapRotation) return true;
    return std::any_of(settingsTable().begin(), settingsTable().end(),
                       [o](const SettingDescriptor& s) { return s.outlet == o; });
}

}  // namespace

AlteredSettingMarks::AlteredSettingMarks(Controls& controls, const ServerSettings& settings,
                                         QTabWidget& pages)
    : controls_(controls), settings_(settings), pages_(&pages) {
    // No taller than the tab's text, so a page's tab keeps its height when marked.
    const int side = std::min(pages.iconSize().height(), pages.fontMetrics().height());
    pages.setIconSize(QSize(side, side));
    for (const SettingDescriptor& s : settingsTable()) {
        auto* widget = pages.findChild<QWidget*>(qs(s.outlet));
        if (!widget) continue;
        // The administrator's own edits are not published to the model's listeners; the
        // binder's connection came first, so the model holds the edit when these run.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            connect(edit, &QLineEdit::textEdited, this, [this] { refresh(); });
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            connect(box, &QCheckBox::clicked, this, [this] { refresh(); });
        }
        if (s.kind != SettingKind::text && s.kind != SettingKind::list) continue;
        for (int i = 0; i < pages.count(); ++i) {
            if (!pages.widget(i)->isAncestorOf(widget)) continue;
            fields_.push_back({s.key, widget, i, {}, false});
            if (std::find(fieldPages_.begin(), fieldPages_.end(), i) == fieldPages_.end()) {
                fieldPages_.push_back(i);
            }
        }
    }
    listener_ = controls_.addListener([this](Outlet o, Aspect a) {
        if ((a == Aspect::text || a == Aspect::integer) && feedsTheFile(o)) refresh();
    });
    refresh();
}

AlteredSettingMarks::~AlteredSettingMarks() {
    controls_.removeListener(listener_);
}

void AlteredSettingMarks::refresh() {
    if (!pages_) return;
    const std::vector<std::string_view> altered =
        configAlteredSettings(settings_, serverConfigInputs(controls_));
    const QString reason = qs(configAlterationReason);
    std::vector<int> markedPages;
    for (Field& f : fields_) {
        if (!f.widget) continue;
        const bool alter = std::find(altered.begin(), altered.end(), f.key) != altered.end();
        if (alter && !f.marked) {
            f.plainTip = f.widget->toolTip();
            f.widget->setToolTip(f.plainTip.isEmpty() ? reason : f.plainTip + "\n\n" + reason);
        } else if (!alter && f.marked) {
            f.widget->setToolTip(f.plainTip);
        }
        f.marked = alter;
        if (alter) markedPages.push_back(f.page);
    }
    // The theme's warning sign where the desktop has one, the style's otherwise.
    const QIcon warning =
        QIcon::fromTheme(QStringLiteral("dialog-warning"),
                         pages_->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    for (const int page : fieldPages_) {
        const bool mark =
            std::find(markedPages.begin(), markedPages.end(), page) != markedPages.end();
        pages_->setTabIcon(page, mark ? warning : QIcon());
        pages_->setTabToolTip(page, mark ? reason : QString());
    }
}

}  // namespace corvane::ui

// The Maps page (game type, available maps, rotation), the ban-list controls of the Server
// page and the default buttons of the settings pages.
#pragma once

#include <QString>

#include "model/Outlets.h"

class QWidget;
class QGroupBox;

namespace corvane::ui {

QWidget* buildMapsTab();

// Fills the Server page's ban-list box: the four octet fields, add, remove, the table.
void buildBanListControls(QGroupBox* box);

// Puts a default button at the foot of a settings page.
void addDefaultsButton(QWidget* page, Outlet button, const QString& title, const QString& tip);

}  // namespace corvane::ui

// The settings pages of the main window: General, Network, Server and Game. Each widget
// carries its outlet's name; the binder connects it to the model.
#pragma once

class QWidget;
class QFormLayout;
class QGroupBox;

namespace corvane::ui {

QWidget* buildGeneralTab();
QWidget* buildNetworkTab();
// The Server page; banListBox is where the ban-list controls go.
QWidget* buildServerTab(QGroupBox** banListBox = nullptr);
QWidget* buildGameTab();

}  // namespace corvane::ui

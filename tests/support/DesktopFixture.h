// The desktop program as the window tests drive it: a preference store of its own, the Qt
// platform, a clock, a process table that lists no other server, the core and its windows.
// A QtTest class derives from it beside QObject and makes the core and the windows in
// init(), with steps of its own in between where it needs them. Main thread.
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>
#include <memory>
#include <string>

#include "AnsweringQtPlatform.h"
#include "ListedProcessTable.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"

namespace corvane::test {

// The widget a window shows for an outlet; a missing one ends the test program.
template <typename W>
W* childNamed(QObject& window, Outlet o) {
    auto* w = window.findChild<W*>(QString::fromUtf8(o.data(), int(o.size())));
    if (!w) qFatal("no widget %s", std::string(o).c_str());
    return w;
}

template <typename ClockType>
class DesktopFixture {
  protected:
    template <typename... ClockArguments>
    explicit DesktopFixture(ClockArguments... clockArguments) : clock(clockArguments...) {}

    void makeApp() { app = std::make_unique<CorvaneApp>(platform, clock, preferences, processes); }
    void makeFrontEnd() { frontEnd = std::make_unique<ui::DesktopFrontEnd>(*app); }
    // The core and the windows, the main window shown as at start-up.
    void showDesktop() {
        makeApp();
        makeFrontEnd();
        frontEnd->mainWindow().show();
        QCoreApplication::processEvents();
    }
    template <typename W>
    W* mainWidget(Outlet o) {
        return childNamed<W>(frontEnd->mainWindow(), o);
    }
    template <typename W>
    W* managementWidget(Outlet o) {
        return childNamed<W>(frontEnd->managementWindow(), o);
    }
    // Replaces the field's text by typing, as the administrator does, and ends the entry
    // with the key given.
    void typeInto(QLineEdit* edit, const QString& text, Qt::Key ending = Qt::Key_Return) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, ending);
        QCoreApplication::processEvents();
    }
    // The main window's pages, as the administrator switches between them.
    QTabWidget* settingsTabs() {
        auto* tabs = frontEnd->mainWindow().findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
        if (!tabs) qFatal("the main window has no pages");
        return tabs;
    }
    // The windows go first, as when the program ends.
    void endDesktop() {
        frontEnd.reset();
        app.reset();
    }

    MemoryPreferenceStore preferences;
    AnsweringQtPlatform platform{preferences};
    ClockType clock;
    ListedProcessTable processes;  // no other server, whatever the machine runs
    std::unique_ptr<CorvaneApp> app;
    std::unique_ptr<ui::DesktopFrontEnd> frontEnd;
};

}  // namespace corvane::test

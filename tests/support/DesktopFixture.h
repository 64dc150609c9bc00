// The desktop program as the window tests drive it: a preference store of its own, the Qt
// platform, a clock, a process table that lists no other server, the core and its windows.
// A QtTest class derives from it beside QObject and makes the core and the windows in
// init(), with steps of its own in between where it needs them. Main thread.
#pragma once

#include <QTabWidget>
#include <memory>

#include "AnsweringQtPlatform.h"
#include "ListedProcessTable.h"
#include "app/CorvaneApp.h"
#include "common/Clock.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/DesktopFrontEnd.h"

namespace corvane::test {

template <typename ClockType>
class DesktopFixture {
  protected:
    template <typename... ClockArguments>
    explicit DesktopFixture(ClockArguments... clockArguments) : clock(clockArguments...) {}

    void makeApp() { app = std::make_unique<CorvaneApp>(platform, clock, preferences, processes); }
    void makeFrontEnd() { frontEnd = std::make_unique<ui::DesktopFrontEnd>(*app); }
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

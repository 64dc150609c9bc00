/*
 * Builds the main window over the menus, binds both widget trees to the app's controls and then
 * attaches controller actions to outlets. The actions hold a reference to the app's main
 * controller, so the app must outlive this object.
 */
#include "ui/DesktopFrontEnd.h"

#include "settings/SettingsTable.h"

namespace corvane::ui {

DesktopFrontEnd::DesktopFrontEnd(CorvaneApp& app)
    : app_(app), binder_(app.controls()), menus_(nullptr) {
    mainWindow_ = std::make_unique<MainWindow>(menus_);
    binder_.bindTree(mainWindow_.get());
    binder_.bindTree(&menus_);
    wireActions();
}

DesktopFrontEnd::~DesktopFrontEnd() = default;

void DesktopFrontEnd::wireActions() {
    MainController& main = app_.mainController();
    for (const auto& s : settingsTable()) {
        if (s.kind != SettingKind::number) continue;
        // These two get checkServMess() further down instead of the slider action.
        if (s.key == "servMessTime" || s.key == "servMessWait") continue;
        if (s.key == "botsLabel") continue;
        binder_.setAction(s.outlet, [&main] { main.setSliderBars(); });
        // gravityLabel, for one, has no slider and gets the field action alone.
        if (!s.slider.empty()) {
            // The action runs long after this loop, so it captures its own copy of the outlet.
            const Outlet slider = s.slider;
            binder_.setAction(slider, [&main, slider] { main.sliderMoved(slider); });
        }
    }
    for (const Outlet o : {outlet::servMessTime, outlet::servMessWait, outlet::servMessText}) {
        binder_.setAction(o, [&main] { main.checkServMess(); });
    }
    binder_.setAction(outlet::setRconPass, [&main] { main.checkRconPass(); });
    for (const Outlet o : {outlet::serverName, outlet::serverLocation, outlet::adminName}) {
        binder_.setAction(o, [&main] { main.checkGeneralFields(); });
    }
    documents_ = new DocumentFrontEnd(app_, *mainWindow_, menus_);
}

}  // namespace corvane::ui

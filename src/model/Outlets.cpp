/*
 * Builds a constant table of the outlets by expanding the header's four name lists, each entry
 * tagged with its list's kind, and resolves the one alias to its control.
 */
#include "model/Outlets.h"

#include <array>

namespace corvane {

namespace {

#define CORVANE_WIDGET_INFO(name) OutletInfo{outlet::name, OutletKind::widget},
#define CORVANE_MENU_ITEM_INFO(name) OutletInfo{outlet::name, OutletKind::menuItem},
#define CORVANE_WINDOW_INFO(name) OutletInfo{outlet::name, OutletKind::window},
#define CORVANE_DERIVED_INFO(name) OutletInfo{outlet::name, OutletKind::derived},
constexpr std::array outlets{
    CORVANE_WIDGET_OUTLETS(CORVANE_WIDGET_INFO) CORVANE_MENU_ITEM_OUTLETS(CORVANE_MENU_ITEM_INFO)
        CORVANE_WINDOW_OUTLETS(CORVANE_WINDOW_INFO) CORVANE_DERIVED_OUTLETS(CORVANE_DERIVED_INFO)};
#undef CORVANE_WIDGET_INFO
#undef CORVANE_MENU_ITEM_INFO
#undef CORVANE_WINDOW_INFO
#undef CORVANE_DERIVED_INFO

}  // namespace

// The span views constant storage that lasts as long as the program, so callers may keep it.
std::span<const OutletInfo> allOutlets() {
    return outlets;
}

Outlet canonicalOutlet(Outlet name) {
    if (name == outlet::servMessEnabled) return outlet::enableServMess;
    return name;
}

}  // namespace corvane

// Scroll bars that paint in bands a few dozen rows tall. Qt 6's raster engine splits a
// gradient or translucent fill of 96 rows or more across its global thread pool and waits
// for it, so a console whose scroll bar moves at every status poll woke five pooled threads
// a dozen times a poll, and kept them alive. Painted band by band, each fill stays on the
// main thread; the look is the style's own. Main thread.
#pragma once

class QAbstractScrollArea;
class QStyle;

namespace corvane::ui {

// The tallest band in device pixels: below the 96 rows at which Qt starts to split a fill.
inline constexpr int scrollBarBandRows = 64;

// The style the area's scroll bars are given: the application's style, banded. One per
// process, owned by the application object.
QStyle* bandedScrollBarStyle();

// Gives both scroll bars of the area the banded painting.
void paintScrollBarsInBands(QAbstractScrollArea* area);

}  // namespace corvane::ui

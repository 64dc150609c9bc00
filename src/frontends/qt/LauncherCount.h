// The player count on the desktop's own launcher (docks of KDE Plasma, GNOME and others
// that follow the com.canonical.Unity.LauncherEntry interface), beside the icon badge.
#pragma once

namespace corvane::ui {

// Sends the count (hidden when 0 or less) over the session bus; without a session bus it
// does nothing.
void sendLauncherCount(int count);

}  // namespace corvane::ui

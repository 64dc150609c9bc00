/*
 * Broadcasts the count as a D-Bus signal that expects no reply, so it simply goes unheard where no
 * dock listens.
 */
#include "frontends/qt/LauncherCount.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace corvane::ui {

void sendLauncherCount(int count) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Any object path of ours will do; the docks match the entry by its app_uri.
    const QString path = QStringLiteral("/com/canonical/unity/launcherentry/corvane%1")
                             .arg(QCoreApplication::applicationPid());
    QDBusMessage update = QDBusMessage::createSignal(
        path, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // A negative count is sent as 0 and hidden, like 0 itself; 5 is sent as 5 and shown. The cast
    // makes D-Bus carry a 64-bit integer instead of the 32-bit one of a plain int.
    properties.insert(QStringLiteral("count"), qint64(count > 0 ? count : 0));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    update << QStringLiteral("application://corvane.desktop") << properties;
    bus.send(update);
}

}  // namespace corvane::ui

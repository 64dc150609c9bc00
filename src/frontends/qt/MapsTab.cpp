/*
 * Builds the Maps page, the ban-list controls and the default buttons, and leaves the commands
 * behind the buttons to other code, which can find the widgets by their outlet names. The lists
 * start without rows and the game type box without entries. buildMapsTab returns a page without a
 * parent, which the caller must place in a window; the other two functions extend a widget the
 * caller already has. Map lists and ban list share listTable, so a change there shows in all of
 * them.
 */
#include "frontends/qt/MapsTab.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <array>

#include "frontends/qt/OctetField.h"

namespace corvane::ui {

namespace {

QString name(Outlet o) {
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

// A one-column list: rows and header come from the model, several rows can be selected.
QTableWidget* listTable(Outlet o, const QString& tip) {
    auto* table = new QTableWidget(0, 1);
    table->setObjectName(name(o));
    table->setToolTip(tip);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ctrl and Shift extend the selection, so one press of a button can apply to several rows.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    // List rows as tall as the text, not the table's roomier default.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    // Without this item horizontalHeaderItem(0) returns null, and buildBanListControls calls
    // setText on that result.
    table->setHorizontalHeaderItem(0, new QTableWidgetItem);
    return table;
}

QPushButton* button(Outlet o, const QString& title, const QString& tip) {
    auto* b = new QPushButton(title);
    b->setObjectName(name(o));
    b->setToolTip(tip);
    // In a dialog Qt makes push buttons auto-default, so that Return can press them; this rules it
    // out wherever the page is placed.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QWidget* buildMapsTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* typeRow = new QHBoxLayout;
    auto* typeLabel = new QLabel(QObject::tr("Game type:"));
    auto* type = new QComboBox;
    type->setObjectName(name(outlet::gameType));
    type->setToolTip(QObject::tr("Choosing a game type lists its maps and resets the rotation."));
    // The title has no mnemonic, so the buddy adds no key; it tells screen readers which box the
    // label describes.
    typeLabel->setBuddy(type);
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(type);
    typeRow->addStretch(1);
    layout->addLayout(typeRow);

    auto* tables = new QHBoxLayout;
    // Both lists have stretch 1 and share the width evenly, while the button columns keep their
    // natural width.
    tables->addWidget(listTable(outlet::availableMaps,
                                QObject::tr("The built-in maps of the game type, then those "
                                            "found in the archives of main and mainta.")),
                      1);
    auto* moveButtons = new QVBoxLayout;
    // Equal stretches above and below hold the buttons at mid-height beside the lists.
    moveButtons->addStretch(1);
    moveButtons->addWidget(button(outlet::addButton, QObject::tr("Add →"),
                                  QObject::tr("Append the selected maps to the rotation.")));
    moveButtons->addWidget(button(outlet::removeButton, QObject::tr("← Remove"),
                                  QObject::tr("Take the selected maps out of the rotation.")));
    moveButtons->addStretch(1);
    tables->addLayout(moveButtons);
    tables->addWidget(
        listTable(outlet::selectedMaps, QObject::tr("The maps the server plays, in this order.")),
        1);
    auto* orderButtons = new QVBoxLayout;
    orderButtons->addStretch(1);
    orderButtons->addWidget(
        button(outlet::upButton, QObject::tr("Up"), QObject::tr("Move the selected maps up.")));
    orderButtons->addWidget(button(outlet::downButton, QObject::tr("Down"),
                                   QObject::tr("Move the selected maps down.")));
    orderButtons->addWidget(button(outlet::defaultButton, QObject::tr("Default"),
                                   QObject::tr("The default rotation of the game type.")));
    orderButtons->addStretch(1);
    tables->addLayout(orderButtons);
    layout->addLayout(tables, 1);

    auto* refreshRow = new QHBoxLayout;
    refreshRow->addWidget(button(outlet::refreshButton, QObject::tr("Refresh"),
                                 QObject::tr("Look for map archives in the game folder again.")));
    refreshRow->addStretch(1);
    layout->addLayout(refreshRow);
    return page;
}

// The box must exist and have no layout yet: Qt refuses a second one, and the controls would then
// not be arranged in it.
void buildBanListControls(QGroupBox* box) {
    auto* layout = new QVBoxLayout(box);
    auto* entry = new QHBoxLayout;
    const Outlet octets[] = {outlet::ipAddress1, outlet::ipAddress2, outlet::ipAddress3,
                             outlet::ipAddress4};
    std::array<OctetField*, 4> fields{};
    // The index ties name, tip and position together: i = 0 makes ipAddress1 with the tip "Octet
    // 1" and no dot before it, i = 3 makes ipAddress4 with "Octet 4" after the third dot.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) entry->addWidget(new QLabel(QStringLiteral(".")));
        auto* field = new OctetField;
        field->setObjectName(name(octets[i]));
        field->setMaximumWidth(50);
        field->setToolTip(
            QObject::tr("Octet %1 of the address to ban (0 to 255). \".\" moves to the next; "
                        "a pasted address fills all four.")
                .arg(i + 1));
        fields[static_cast<std::size_t>(i)] = field;
        entry->addWidget(field);
    }
    // Only after the loop, when all four pointers are set; before that the array still holds
    // nulls.
    OctetField::link(fields);
    entry->addWidget(button(outlet::addIPButton, QObject::tr("Add"),
                            QObject::tr("Ban the address typed on the left.")));
    entry->addWidget(button(outlet::removeIPButton, QObject::tr("Remove"),
                            QObject::tr("Lift the bans selected below.")));
    entry->addStretch(1);
    layout->addLayout(entry);
    QTableWidget* table =
        listTable(outlet::bannedList, QObject::tr("Players from these addresses are kicked."));
    table->horizontalHeaderItem(0)->setText(QObject::tr("Banned addresses"));
    table->setMinimumHeight(140);
    layout->addWidget(table);
}

// The page must already have a box layout: the cast is unchecked, so another kind of layout is
// undefined behaviour and a page without one fails. The row is appended, so call this once the
// rest of the page is in place, or later rows end up below the button.
void addDefaultsButton(QWidget* page, Outlet o, const QString& title, const QString& tip) {
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the button to the far end of the row.
    row->addStretch(1);
    row->addWidget(button(o, title, tip));
    static_cast<QBoxLayout*>(page->layout())->addLayout(row);
}

}  // namespace corvane::ui

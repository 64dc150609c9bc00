// Mnemonics (the underlined letter that Alt reaches) for the texts of a window that have
// none, picked so that no two in one scope share a letter. Main thread.
#pragma once

#include <QChar>
#include <QList>
#include <QString>

class QWidget;
class QTabWidget;

namespace corvane::ui {

// The mnemonic of a text ("S&top" gives 't'), lower case; a null QChar when it has none.
// "&&" is a literal ampersand.
QChar mnemonicOf(const QString& text);

// Texts of one scope: each text without a mnemonic gets one that none of the others has,
// preferring the first letter of a word, then any letter or digit; those with one keep it.
// A text that finds no free character is left as it is.
QList<QString> withMnemonics(const QList<QString>& texts);

// Gives the tab titles of tabs, the labels of the form rows on each page and the buttons
// of the dialog button boxes below root mnemonics, unique on each page together with the
// titles and with taken (the window's menu titles). Labels of rows whose field is a layout
// are made the buddies of the first field in it that takes focus.
void giveMnemonics(QWidget* root, const QList<QChar>& taken = {});

}  // namespace corvane::ui

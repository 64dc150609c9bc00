/*
 * Chooses Alt letters for tab titles, labels and dialog buttons so that those usable at the same
 * time do not compete. A set of lower-case letters already taken is passed along by reference and
 * grows with each choice. giveMnemonics serves the tab titles first, then the texts outside the
 * tabs, then each page with its own copy of the set. Mnemonics already present in a text are kept,
 * and a text with no free letter stays unmarked.
 */
#include "frontends/qt/Mnemonics.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QTabWidget>
#include <QWidget>
#include <functional>

namespace corvane::ui {

// Answers the marked letter in lower case, or a null QChar if there is none. "Save &As" gives a;
// in "R&&D" the doubled ampersand is a literal one and is skipped as a pair; an ampersand at the
// very end marks nothing.
QChar mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

namespace {

// Where the mnemonic goes in text: the first free word start, else the first free letter
// or digit; -1 when every one is taken. Ampersands and what they mark are passed over.
qsizetype freeMnemonic(const QString& text, const QSet<QChar>& taken) {
    // Pass 0 accepts only word starts, pass 1 any letter or digit. For "Server" with s taken, pass
    // 0 finds nothing and pass 1 answers 1, the e.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('&')) {
                ++i;
                continue;
            }
            if (!c.isLetterOrNumber() || taken.contains(c.toLower())) continue;
            const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
            if (pass == 0 && !wordStart) continue;
            return i;
        }
    }
    return -1;
}

// All existing mnemonics are collected before any new one is chosen, so an earlier text cannot
// take a letter that a later one already has: "Save" and "&Stop" give "S&ave" and "&Stop". Among
// unmarked texts, those earlier in the list choose first.
QList<QString> withMnemonicsTaken(const QList<QString>& texts, QSet<QChar>& taken) {
    for (const QString& text : texts) {
        const QChar m = mnemonicOf(text);
        if (!m.isNull()) taken.insert(m);
    }
    QList<QString> result = texts;
    for (QString& text : result) {
        if (!mnemonicOf(text).isNull() || text.isEmpty()) continue;
        const qsizetype at = freeMnemonic(text, taken);
        if (at < 0) continue;
        // The letter must be recorded before the insertion, after which position at holds the
        // ampersand.
        taken.insert(text[at].toLower());
        text.insert(at, QLatin1Char('&'));
    }
    return result;
}

// The first widget in layout (or its nested layouts) that takes the focus.
QWidget* firstField(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget(); w && w->focusPolicy() != Qt::NoFocus) return w;
        if (QLayout* inner = item->layout()) {
            if (QWidget* w = firstField(inner)) return w;
        }
    }
    return nullptr;
}

// The labels of the form rows below page, each with its buddy.
QList<QLabel*> formLabels(QWidget* page) {
    QList<QLabel*> labels;
    const auto collect = [&labels](QFormLayout* form) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* fieldItem = form->itemAt(row, QFormLayout::FieldRole);
            auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
            if (!label || label->text().isEmpty() || !fieldItem) continue;
            // QFormLayout sets the buddy itself when a row's field is a widget, but not when it is
            // a layout. Such a row's label gets the first focusable widget inside.
            if (!label->buddy() && fieldItem->layout())
                label->setBuddy(firstField(fieldItem->layout()));
            // The Alt key moves the focus to the buddy, so a label whose buddy takes none would
            // waste a letter.
            if (label->buddy() && label->buddy()->focusPolicy() != Qt::NoFocus)
                labels.append(label);
        }
    };
    // Follows nested layouts only; an item that holds a widget yields a null layout and ends that
    // branch. The layouts inside child widgets are reached by the loop over findChildren below.
    std::function<void(QLayout*)> walk = [&](QLayout* layout) {
        if (!layout) return;
        if (auto* form = qobject_cast<QFormLayout*>(layout)) collect(form);
        for (int i = 0; i < layout->count(); ++i) walk(layout->itemAt(i)->layout());
    };
    walk(page->layout());
    for (QWidget* child : page->findChildren<QWidget*>()) walk(child->layout());
    // Labels beside their fields outside a form.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // Form labels are in the list already. Listed twice, a label would use up two letters and
        // keep only the last.
        if (label->buddy() && label->buddy()->focusPolicy() != Qt::NoFocus &&
            !labels.contains(label)) {
            labels.append(label);
        }
    }
    return labels;
}

// Gives the form labels and the dialog buttons below page mnemonics.
void givePage(QWidget* page, QSet<QChar>& taken, const QList<QTabWidget*>& inner) {
    QList<QWidget*> widgets;
    for (QLabel* label : formLabels(page)) widgets.append(label);
    for (auto* box : page->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) widgets.append(button);
    }
    // Pages of tabs inside this one have scopes of their own.
    widgets.removeIf([&inner, page](QWidget* w) {
        // Otherwise the labels of all pages would draw on the one set of letters of the window,
        // though only one page of a tab widget shows at a time.
        for (QTabWidget* tabs : inner) {
            if (tabs != page && tabs->isAncestorOf(w)) return true;
        }
        return false;
    });
    QList<QString> texts;
    for (QWidget* w : widgets) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            texts.append(label->text());
        } else {
            texts.append(static_cast<QAbstractButton*>(w)->text());
        }
    }
    // The result has the same length and order as the input, so texts[i] still belongs to
    // widgets[i]. The list holds only labels and buttons, which is why whatever is not a QLabel
    // can be cast to a button.
    texts = withMnemonicsTaken(texts, taken);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(widgets[i])) {
            label->setText(texts[i]);
        } else {
            static_cast<QAbstractButton*>(widgets[i])->setText(texts[i]);
        }
    }
}

}  // namespace

// Starts with no letter taken, so the choices are distinct only within this list: "Open" and
// "Options" become "&Open" and "O&ptions".
QList<QString> withMnemonics(const QList<QString>& texts) {
    QSet<QChar> taken;
    return withMnemonicsTaken(texts, taken);
}

// The letters in taken must be lower case, as mnemonicOf returns them, because candidates are
// compared in lower case. A null entry, from a menu without a mnemonic, does no harm since it is
// never a letter or digit.
void giveMnemonics(QWidget* root, const QList<QChar>& taken) {
    QSet<QChar> window(taken.begin(), taken.end());
    const QList<QTabWidget*> tabWidgets = root->findChildren<QTabWidget*>();
    for (QTabWidget* tabs : tabWidgets) {
        QList<QString> titles;
        for (int i = 0; i < tabs->count(); ++i) titles.append(tabs->tabText(i));
        titles = withMnemonicsTaken(titles, window);
        for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, titles[i]);
    }
    // Has to run before the pages, so that their copies of the set include the letters used
    // outside the tabs, which stay visible whichever page is open.
    givePage(root, window, tabWidgets);
    for (QTabWidget* tabs : tabWidgets) {
        for (int i = 0; i < tabs->count(); ++i) {
            // A fresh copy for each page lets two pages use the same letter while both avoid those
            // of the window.
            QSet<QChar> page = window;
            givePage(tabs->widget(i), page, {});
        }
    }
}

}  // namespace corvane::ui

// The Qt binder's cost on the real windows, offscreen: binding them to the controls model,
// and carrying a round of model changes (one of each widget kind) to the widgets, beside
// the same widget writes made directly (the part that is Qt's own). Run by bench/run.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/PreferenceStore.h"
#include "frontends/qt/ControlBinder.h"
#include "frontends/qt/MainWindow.h"
#include "frontends/qt/ManagementWindow.h"
#include "frontends/qt/MenuActions.h"
#include "frontends/qt/QtPlatform.h"
#include "frontends/qt/Spinner.h"
#include "model/Controls.h"

namespace {

using namespace corvane;

QString qname(Outlet o) {
    return QString::fromUtf8(o.data(), static_cast<int>(o.size()));
}

struct Windows {
    MemoryPreferenceStore preferences;
    ui::QtPlatform platform{preferences};
    ui::MenuActions menus{nullptr};
    ui::MainWindow main{menus};
    ui::ManagementWindow management{menus, platform};

    template <typename W>
    W* find(Outlet o) {
        W* w = main.findChild<W*>(qname(o));
        if (!w) w = management.findChild<W*>(qname(o));
        if (!w) w = menus.findChild<W*>(qname(o));
        if (!w) {
            // A figure over a widget that is not there would measure nothing.
            std::fprintf(stderr, "BinderBench: no %s of the expected kind\n",
                         std::string(o).c_str());
            std::abort();
        }
        return w;
    }
};

// Sixteen players of the management window's table, their scores moved by round.
std::vector<std::vector<std::string>> playerRows(int round) {
    std::vector<std::vector<std::string>> rows;
    for (int p = 0; p < 16; ++p) {
        rows.push_back({std::to_string(p), "Player " + std::to_string(p),
                        std::to_string((p * 7 + round) % 50), std::to_string(40 + p),
                        "10.0.0." + std::to_string(p + 1) + ":12203"});
    }
    return rows;
}

// One change of each widget kind, as a running server makes them.
void changeModel(Controls& c, int round) {
    const bool odd = round % 2 != 0;
    c.setText(outlet::serverName, odd ? "Bench server A" : "Bench server B");
    c.setText(outlet::servMessText, odd ? "Welcome\nHave fun" : "Welcome\nPlay fair");
    c.setInteger(outlet::setMaxPlayers, odd ? 20 : 24);
    c.setInteger(outlet::enableServMess, odd ? 1 : 0);
    c.setInteger(outlet::gameType, odd ? 1 : 2);
    c.setTextAndColour(outlet::statusMessage, odd ? "The server is running." : "Polling...",
                       odd ? TextColour::black : TextColour::red);
    c.setRows(outlet::playerTable, playerRows(round));
    c.setSelection(outlet::playerTable, {round % 16});
    c.setAnimating(outlet::spinner, odd);
    c.setEnabled(outlet::launchMenuItem, odd);
}

void BM_BindWindows(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto windows = std::make_unique<Windows>();
        Controls controls;
        state.ResumeTiming();
        {
            ui::ControlBinder binder(controls);
            binder.bindTree(&windows->main);
            binder.bindTree(&windows->management);
            binder.bindTree(&windows->menus);
            state.PauseTiming();
            // The windows go first, as in the program: the multi-line fields' filters end
            // with them, not with the binder.
            windows.reset();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BindWindows)->Unit(benchmark::kMicrosecond);

void BM_ApplyChanges(benchmark::State& state) {
    Windows windows;
    Controls controls;  // listeners run at once: the binder applies inside each setter
    controls.setItems(outlet::gameType, {"Free-For-All", "Team Match", "Round-Based Match"});
    ui::ControlBinder binder(controls);
    binder.bindTree(&windows.main);
    binder.bindTree(&windows.management);
    binder.bindTree(&windows.menus);
    int round = 0;
    for (auto _ : state) changeModel(controls, ++round);
}
BENCHMARK(BM_ApplyChanges)->Unit(benchmark::kMicrosecond);

// The reference: the same writes straight to the widgets, signals blocked, with the model
// holding the values as the binder reads them.
void BM_DirectWrites(benchmark::State& state) {
    Windows windows;
    Controls controls;
    auto* name = windows.find<QLineEdit>(outlet::serverName);
    auto* message = windows.find<QPlainTextEdit>(outlet::servMessText);
    auto* players = windows.find<QSlider>(outlet::setMaxPlayers);
    auto* enable = windows.find<QCheckBox>(outlet::enableServMess);
    auto* type = windows.find<QComboBox>(outlet::gameType);
    for (const char* item : {"Free-For-All", "Team Match", "Round-Based Match"}) {
        type->addItem(QString::fromLatin1(item));
    }
    auto* status = windows.find<QLabel>(outlet::statusMessage);
    auto* table = windows.find<QTableWidget>(outlet::playerTable);
    auto* spinner = windows.find<ui::Spinner>(outlet::spinner);
    auto* launch = windows.find<QAction>(outlet::launchMenuItem);
    int round = 0;
    for (auto _ : state) {
        changeModel(controls, ++round);
        const auto write = [](QObject* o, auto&& fn) {
            const QSignalBlocker blocker(o);
            fn();
        };
        const auto text = [&](Outlet o) { return QString::fromStdString(controls.text(o)); };
        write(name, [&] { name->setText(text(outlet::serverName)); });
        write(message, [&] { message->setPlainText(text(outlet::servMessText)); });
        write(players, [&] { players->setValue(controls.integer(outlet::setMaxPlayers)); });
        write(enable, [&] { enable->setChecked(controls.integer(outlet::enableServMess) == 1); });
        write(type, [&] { type->setCurrentIndex(controls.integer(outlet::gameType)); });
        write(status, [&] {
            status->setText(text(outlet::statusMessage));
            QPalette palette = status->palette();
            palette.setColor(QPalette::WindowText,
                             controls.colour(outlet::statusMessage) == TextColour::red
                                 ? QColor(Qt::red)
                                 : QApplication::palette(status).color(QPalette::WindowText));
            status->setPalette(palette);
        });
        write(table, [&] {
            const auto rows = controls.rows(outlet::playerTable);
            table->setRowCount(static_cast<int>(rows.size()));
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    const auto& row = rows[static_cast<std::size_t>(r)];
                    const auto column = static_cast<std::size_t>(c);
                    QTableWidgetItem* item = table->item(r, c);
                    if (!item) {
                        item = new QTableWidgetItem;
                        table->setItem(r, c, item);
                    }
                    item->setText(column < row.size() ? QString::fromStdString(row[column])
                                                      : QString());
                }
            }
            table->clearSelection();
            table->selectRow(controls.selection(outlet::playerTable).front());
        });
        write(spinner, [&] { spinner->setVisible(controls.animating(outlet::spinner)); });
        write(launch, [&] { launch->setEnabled(controls.enabled(outlet::launchMenuItem)); });
    }
}
BENCHMARK(BM_DirectWrites)->Unit(benchmark::kMicrosecond);

// The offscreen platform says so each time a spinner is shown; nothing else is hidden.
void quietSizeHints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quietSizeHints);
    // No display needed: the figures are the binder's and the widgets', not a screen's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

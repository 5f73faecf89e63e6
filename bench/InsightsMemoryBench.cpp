// The memory a visit to the Insights page leaves behind: the dashboard over a full history
// (2,000 records), switched 50 times to Insights and back to Dictation, each page drawn before
// the next switch. RssAnon (heap and private data) is read after the first 5 round trips, once
// the caches of the first visits are filled, and after all 50; the rest must stay within 1 MB.
// Runs on the platform it is given (bench/insights-memory.sh runs it under Xvfb with the
// accessibility bridge off and on), offscreen without one.
#include <malloc.h>
#include <QAccessible>
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <cstdio>

#include "dashboard/DashboardContent.h"
#include "dashboard/DashboardNavigation.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardWindowController.h"
#include "dashboard/DictationList.h"
#include "dashboard/DictationListPage.h"
#include "dashboard/InsightsPage.h"
#include "dashboard/WordsPerDayChart.h"
#include "engine/core/Settings.h"
#include "engine/history/HistoryStore.h"

namespace {

constexpr int kTrips = 50;
constexpr int kWarmUp = 5;
constexpr double kLimitMiB = 1.0;

Dictation sample(int i, const QDateTime& now) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = now.addSecs(-qint64(i) * 1500);
    r.durationSeconds = 4.0 + (i % 40);
    r.text = QStringLiteral("Please send the quarterly figures before Friday. Number %1.").arg(i);
    r.wordCount = Dictation::wordCountOf(r.text);
    r.transcribeMs = 600 + i % 700;
    return r;
}

double rssAnonMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:")) {
            return line.mid(8).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Runs the event loop until the widget has been painted, then lets the page that went be
// deleted.
void untilPainted(QWidget* widget) {
    PaintCounter counter(widget);
    QElapsedTimer guard;
    guard.start();
    while (counter.paints == 0 && guard.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    Settings::setShared(&settings);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        QList<Dictation> records;
        for (int i = 0; i < int(HistoryStore::kCapacity); ++i) {
            records.append(sample(i, now));
        }
        QFile file(dir.filePath(QStringLiteral("history.json")));
        file.open(QIODevice::WriteOnly);
        file.write(*Dictation::encodeList(records));
    }
    HistoryStore store(dir.filePath(QStringLiteral("history.json")));

    DashboardContent* dashboard = nullptr;
    DashboardWindowController::Dependencies deps;
    deps.makeContent = [&store, &settings, &dashboard] {
        dashboard = new DashboardContent(new DashboardView(settings,
                                                           [](Provider) {
                                                               return CredentialState{true, {}};
                                                           }),
                                         DashboardContext{&store, &settings});
        return dashboard;
    };
    DashboardWindowController controller(deps);
    DashboardNavigation::shared().setSection(DashboardSection::dictation);
    controller.show();
    untilPainted(qobject_cast<DictationListPage*>(dashboard->page())->list()->viewport());

    std::printf("platform %s, accessibility %s, %lld records\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off",
                qint64(store.records().size()));
    double afterWarmUp = 0;
    double trimmedAfterWarmUp = 0;
    for (int trip = 1; trip <= kTrips; ++trip) {
        DashboardNavigation::shared().setSection(DashboardSection::insights);
        untilPainted(qobject_cast<InsightsPage*>(dashboard->page())->chart()->viewport());
        DashboardNavigation::shared().setSection(DashboardSection::dictation);
        untilPainted(qobject_cast<DictationListPage*>(dashboard->page())->list()->viewport());
        if (trip == kWarmUp) {
            afterWarmUp = rssAnonMiB();
            malloc_trim(0);
            trimmedAfterWarmUp = rssAnonMiB();
        }
    }
    const double after = rssAnonMiB();
    malloc_trim(0);
    const double trimmedAfter = rssAnonMiB();
    const double growth = after - afterWarmUp;
    std::printf("RssAnon after %d round trips: %7.1f MiB\n", kWarmUp, afterWarmUp);
    std::printf("RssAnon after %d round trips: %7.1f MiB\n", kTrips, after);
    std::printf("growth over the last %d:      %7.2f MiB (limit %.0f)\n", kTrips - kWarmUp, growth,
                kLimitMiB);
    std::printf("  with free memory returned:  %7.2f MiB (%.1f to %.1f MiB)\n",
                trimmedAfter - trimmedAfterWarmUp, trimmedAfterWarmUp, trimmedAfter);
    Settings::setShared(nullptr);
    return growth <= kLimitMiB ? 0 : 1;
}

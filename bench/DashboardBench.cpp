// What the dashboard costs on the main thread with a full history (2,000 records), drawn
// offscreen: the first show of the window with the history page up to its first paint, a second
// show of the hidden window, one search keystroke with many and with few matches (filtering and
// repaint), one dictation appended while the page is open, and while the window is closed (on the
// Insights page and on the history page), and switching to the Insights page up to its first
// paint.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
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

const QStringList kSentences{
    QStringLiteral("Please send the quarterly figures to the team before Friday."),
    QStringLiteral("Remind everyone that the review moves to the big room on the third floor."),
    QStringLiteral(
        "The supplier confirmed the delivery for next Tuesday morning, weather allowing."),
    QStringLiteral("Draft a short note to Obrelle about the Pellingford contract and its renewal."),
    QStringLiteral("We should compare the two offers side by side before we decide anything."),
    QStringLiteral("Add milk, bread, eggs and a bag of coffee beans to the shopping list."),
    QStringLiteral("Ask Dovrane whether the slides for the workshop are ready to share."),
};

Dictation sample(int i, const QDateTime& now) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = now.addSecs(-qint64(i) * 1500);
    r.durationSeconds = 4.0 + (i % 40);
    QStringList parts;
    for (int k = 0; k <= i % 6; ++k) {
        parts << kSentences[(i + k) % kSentences.size()];
    }
    r.text = parts.join(QLatin1Char(' ')) + QStringLiteral(" Number %1.").arg(i);
    r.wordCount = Dictation::wordCountOf(r.text);
    if (i % 3 != 0) {
        r.transcribeMs = 600 + i % 700;
        r.cleanupMs = 300 + i % 400;
    }
    return r;
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// Runs the event loop until the widget has been painted once more.
void untilPainted(PaintCounter& counter) {
    const int before = counter.paints;
    QElapsedTimer guard;
    guard.start();
    while (counter.paints == before && guard.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    std::printf("history: %lld records\n", qint64(store.records().size()));

    DictationListPage* page = nullptr;
    DashboardContent* dashboard = nullptr;
    DashboardWindowController::Dependencies deps;
    deps.makeContent = [&store, &settings, &page, &dashboard] {
        // The credential is not what is measured here.
        dashboard =
            new DashboardContent(new DashboardView(settings,
                                                   [](Provider) {
                                                       return CredentialState{true, std::nullopt};
                                                   }),
                                 DashboardContext{&store, &settings});
        page = qobject_cast<DictationListPage*>(dashboard->page());
        return dashboard;
    };
    DashboardWindowController controller(deps);

    // The page's own share of an append: from the store's announcement of the new records to
    // the end of the page's handling of it (slots run in the order they were connected).
    QElapsedTimer pageTimer;
    double pageHandling = 0;
    QObject::connect(&store, &HistoryStore::recordsChanged, [&pageTimer] { pageTimer.start(); });

    QElapsedTimer timer;
    timer.start();
    controller.show();
    PaintCounter paints(page->list()->viewport());
    untilPainted(paints);
    const double firstShow = msSince(timer);
    QObject::connect(&store, &HistoryStore::recordsChanged,
                     [&pageTimer, &pageHandling] { pageHandling = msSince(pageTimer); });

    controller.window()->close();
    QCoreApplication::processEvents();
    timer.restart();
    controller.show();
    untilPainted(paints);
    const double secondShow = msSince(timer);

    // Let the background measuring of row heights finish, as it does while the user reads.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    const auto keystrokes = [&](const QString& text) {
        QList<double> times;
        page->searchField()->setFocus();
        for (QChar c : text) {
            timer.restart();
            QTest::keyClick(page->searchField(), c.toLatin1());
            untilPainted(paints);
            times.append(msSince(timer));
        }
        // Back to the whole list.
        page->searchField()->selectAll();
        QTest::keyClick(page->searchField(), Qt::Key_Backspace);
        untilPainted(paints);
        return times;
    };
    const QList<double> many = keystrokes(QStringLiteral("the"));
    const QList<double> few = keystrokes(QStringLiteral("number 1234."));

    QList<double> appends;
    QList<double> pageShare;
    QList<double> storeOnly;
    for (int i = 0; i < 10; ++i) {
        Dictation record = sample(5000 + i, now.addSecs(3600));
        timer.restart();
        store.append(record);
        QElapsedTimer repaint;
        repaint.start();
        untilPainted(paints);
        appends.append(msSince(timer));
        pageShare.append(pageHandling + msSince(repaint));
    }
    // Switching to the Insights page, which is built afresh each time: the first switch of the
    // process (which also sets up the chart library), then switches from the dictionary page.
    const auto toInsights = [&] {
        timer.restart();
        DashboardNavigation::shared().setSection(DashboardSection::insights);
        auto* insights = qobject_cast<InsightsPage*>(dashboard->page());
        PaintCounter chartPaints(insights->chart()->viewport());
        untilPainted(chartPaints);
        return msSince(timer);
    };
    page = nullptr;  // the history page goes with the switch
    const double firstInsights = toInsights();
    QList<double> insightsSwitches;
    for (int i = 0; i < 10; ++i) {
        DashboardNavigation::shared().setSection(DashboardSection::dictionary);
        QCoreApplication::processEvents();
        insightsSwitches.append(toInsights());
    }

    // The same appends with the page closed: the store's own share.
    controller.window()->close();
    QCoreApplication::processEvents();
    for (int i = 0; i < 10; ++i) {
        Dictation record = sample(6000 + i, now.addSecs(7200));
        timer.restart();
        store.append(record);
        QCoreApplication::processEvents();
        storeOnly.append(msSince(timer));
    }

    // Closed on the history page, the page it opens on: the appends leave it to catch up when
    // the window is shown again.
    DashboardNavigation::shared().setSection(DashboardSection::dictation);
    controller.show();
    auto* history = qobject_cast<DictationListPage*>(dashboard->page());
    PaintCounter historyPaints(history->list()->viewport());
    untilPainted(historyPaints);
    settle.restart();
    while (settle.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    controller.window()->close();
    QCoreApplication::processEvents();
    QList<double> historyClosed;
    for (int i = 0; i < 10; ++i) {
        Dictation record = sample(7000 + i, now.addSecs(10800));
        timer.restart();
        store.append(record);
        QCoreApplication::processEvents();
        historyClosed.append(msSince(timer));
    }
    timer.restart();
    controller.show();
    untilPainted(historyPaints);
    const double catchUp = msSince(timer);

    std::printf("first show to first paint:    %7.1f ms (limit 150)\n", firstShow);
    std::printf("second show to first paint:   %7.1f ms (limit 30)\n", secondShow);
    std::printf("search keystroke, many hits:  %7.1f ms median, %.1f ms max (limit 16)\n",
                median(many), *std::max_element(many.cbegin(), many.cend()));
    std::printf("search keystroke, few hits:   %7.1f ms median, %.1f ms max (limit 16)\n",
                median(few), *std::max_element(few.cbegin(), few.cend()));
    std::printf("append with the page open:    %7.1f ms median, %.1f ms max (limit 16)\n",
                median(appends), *std::max_element(appends.cbegin(), appends.cend()));
    std::printf("  the page's share:           %7.1f ms median, %.1f ms max\n", median(pageShare),
                *std::max_element(pageShare.cbegin(), pageShare.cend()));
    std::printf("  an append with it closed:   %7.1f ms median (the store's own)\n",
                median(storeOnly));
    std::printf("  closed on the history page:  %7.1f ms median, %.1f ms max\n",
                median(historyClosed),
                *std::max_element(historyClosed.cbegin(), historyClosed.cend()));
    std::printf("  shown again to first paint:  %7.1f ms (after those ten appends)\n", catchUp);
    std::printf(
        "to Insights, first paint:     %7.1f ms first, %.1f ms median, %.1f ms max "
        "(limit 50)\n",
        firstInsights, median(insightsSwitches),
        *std::max_element(insightsSwitches.cbegin(), insightsSwitches.cend()));
    Settings::setShared(nullptr);
    return 0;
}

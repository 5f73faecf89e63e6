#include <gtest/gtest.h>

#include <cmath>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "engine/overlay/OverlayPanel.h"
#include "engine/overlay/OverlayView.h"
#include "engine/overlay/Spinner.h"

namespace {

const QString kLongMessage = QStringLiteral(
    "Groq: the transcription service answered with an error that is much longer than any "
    "overlay could show on one line, so it has to wrap onto a second line and then stop there "
    "even though there is more to say about it than fits");

struct Fixture {
    explicit Fixture(std::optional<QRect> frame)
        : frame(frame), panel(&model, [this] { return this->frame; }) {}
    std::optional<QRect> frame;
    OverlayModel model;
    OverlayPanel panel;
};

TEST(OverlayPanel, SizeAndPlacementFollowStateMessageAndScreen) {
    struct Case {
        const char* name;
        QRect frame;
        TarvelState state;
        std::optional<QString> message;
        int width;  // exact width, or 0 for "at least 180"
        bool tallerThanOneLine;
    };
    const Case cases[] = {
        {"recording", QRect(0, 0, 1440, 900), TarvelState::recording, {}, 180, false},
        {"processing", QRect(0, 0, 1440, 900), TarvelState::processing, {}, 180, false},
        {"checkmark", QRect(0, 0, 1440, 900), TarvelState::idle, {}, 180, false},
        {"short message", QRect(100, 25, 1440, 875), TarvelState::idle,
         QStringLiteral("Nothing heard"), 0, false},
        {"long message, wide screen", QRect(0, 0, 1440, 900), TarvelState::idle, kLongMessage, 520,
         true},
        {"long message, 600 wide", QRect(0, 0, 600, 900), TarvelState::idle, kLongMessage, 520,
         true},
        {"long message, 200 wide", QRect(0, 0, 200, 900), TarvelState::idle, kLongMessage, 180,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.frame);
        f.panel.show(c.state, c.message, OverlayTone::failure);
        QWidget* window = f.panel.window();
        ASSERT_NE(window, nullptr);
        const QSize size = window->size();
        if (c.width > 0) {
            EXPECT_EQ(size.width(), c.width);
        } else {
            EXPECT_GE(size.width(), 180);
            EXPECT_LT(size.width(), 520);
        }
        EXPECT_GE(size.height(), 36);
        if (c.tallerThanOneLine) {
            EXPECT_GT(size.height(), 36);
            // Two lines at most: far less than the whole text would need at this width.
            EXPECT_LT(size.height(), 2 * 9 + 3 * 20);
        } else if (!c.message) {
            EXPECT_EQ(size.height(), 36);
        }
        EXPECT_EQ(window->x(), c.frame.x() + c.frame.width() / 2 - size.width() / 2);
        EXPECT_EQ(window->y() + size.height(), c.frame.y() + c.frame.height() - 36);
        EXPECT_TRUE(f.panel.isShown());
    }
}

TEST(OverlayPanel, ShortMessageStaysOnOneLineAndGrowsWithItsText) {
    Fixture f(QRect(0, 0, 1440, 900));
    f.panel.show(TarvelState::idle, QStringLiteral("Nothing heard"), OverlayTone::failure);
    const QSize shortSize = f.panel.window()->size();
    f.panel.show(TarvelState::idle,
                 QStringLiteral("Cleanup failed, pasted the raw transcript instead"),
                 OverlayTone::warning);
    const QSize longerSize = f.panel.window()->size();
    EXPECT_EQ(shortSize.height(), longerSize.height());
    EXPECT_GT(longerSize.width(), shortSize.width());
    EXPECT_GT(longerSize.width(), 180);
    EXPECT_EQ(f.panel.view()->messageWidth(), std::nullopt);
    f.panel.show(TarvelState::recording, std::nullopt, OverlayTone::success);
    EXPECT_EQ(f.panel.window()->size(), QSize(180, 36));
}

// A server's message may be a megabyte, in one word or many: only what can show is laid out, so
// that the overlay is sized and drawn in a moment and the shortcut answers again at once.
TEST(OverlayPanel, MegabyteMessageIsLaidOutInAMoment) {
    const QString oneWord(1 << 20, u'x');
    const QString manyWords = QStringLiteral("word ").repeated((1 << 20) / 5);
    for (const QString& message : {oneWord, manyWords}) {
        Fixture f(QRect(0, 0, 1440, 900));
        QElapsedTimer timer;
        timer.start();
        f.panel.show(TarvelState::idle, QStringLiteral("Groq: ") + message, OverlayTone::failure);
        QImage image(f.panel.window()->size(), QImage::Format_ARGB32_Premultiplied);
        f.panel.view()->render(&image);
        const qint64 ms = timer.elapsed();
        EXPECT_LT(ms, 250) << "laid out in " << ms << " ms";
        EXPECT_EQ(f.panel.window()->width(), 520);
        EXPECT_LT(f.panel.window()->height(), 2 * 9 + 3 * 20);
    }
}

TEST(OverlayPanel, WithoutScreenKeepsPositionAndLimitsMessagesTo520) {
    Fixture f(QRect(0, 0, 1000, 800));
    f.panel.show(TarvelState::recording, std::nullopt, OverlayTone::success);
    const QPoint before = f.panel.window()->pos();
    f.frame.reset();
    f.panel.show(TarvelState::idle, kLongMessage, OverlayTone::failure);
    EXPECT_EQ(f.panel.window()->pos(), before);
    EXPECT_EQ(f.panel.window()->width(), 520);
    EXPECT_EQ(f.panel.view()->messageWidth(), 520);
}

TEST(OverlayPanel, WindowNeverTakesFocusOrMouse) {
    Fixture f(QRect(0, 0, 800, 600));
    f.panel.show(TarvelState::recording, std::nullopt, OverlayTone::success);
    QWidget* window = f.panel.window();
    const Qt::WindowFlags flags = window->windowFlags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput}) {
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    }
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(window->isActiveWindow());
    EXPECT_FALSE(window->mask().isEmpty());
    EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));  // rounded corner cut away
    EXPECT_TRUE(window->mask().contains(QPoint(90, 18)));
}

TEST(OverlayPanel, PushKeepsTheNewest24LevelsInOrder) {
    Fixture f(QRect(0, 0, 800, 600));
    EXPECT_EQ(f.model.levels(), QList<double>(24, 0.0));
    for (int i = 0; i < 30; ++i) {
        f.panel.push(i / 100.0);
    }
    QList<double> expected;
    for (int i = 6; i < 30; ++i) {
        expected.append(i / 100.0);
    }
    EXPECT_EQ(f.model.levels(), expected);
}

TEST(OverlayView, BarsClampTheirLevel) {
    struct Case {
        double level;
        double height;
        double opacity;
    };
    const Case cases[] = {{0, 3, 0.55}, {-0.5, 3, 0.55},    {1, 20, 1.0},
                          {4, 20, 1.0}, {0.5, 11.5, 0.775}, {std::nan(""), 3, 0.55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const OverlayView::Bar bar = OverlayView::bar(c.level, 3, 20);
        EXPECT_DOUBLE_EQ(bar.height, c.height);
        EXPECT_DOUBLE_EQ(bar.opacity, c.opacity);
    }
    // A fresh recording starts from flat bars.
    Fixture f(QRect(0, 0, 800, 600));
    f.panel.show(TarvelState::recording, std::nullopt, OverlayTone::success);
    const QList<OverlayView::Bar> bars = f.panel.view()->shownBars();
    ASSERT_EQ(bars.size(), 24);
    for (const OverlayView::Bar& bar : bars) {
        EXPECT_DOUBLE_EQ(bar.height, 3);
        EXPECT_DOUBLE_EQ(bar.opacity, 0.55);
    }
}

TEST(OverlayPanel, HideTiming) {
    Fixture f(QRect(0, 0, 800, 600));

    // hide(0) waits for the next turn of the event loop; a show in the same turn cancels it.
    f.panel.show(TarvelState::idle, std::nullopt, OverlayTone::success);
    f.panel.hide(0);
    EXPECT_TRUE(f.panel.isShown());
    QTest::qWait(20);
    EXPECT_FALSE(f.panel.isShown());
    f.panel.show(TarvelState::idle, std::nullopt, OverlayTone::success);
    f.panel.hide(0);
    f.panel.show(TarvelState::recording, std::nullopt, OverlayTone::success);
    QTest::qWait(20);
    EXPECT_TRUE(f.panel.isShown());

    // A delayed hide fires after its delay, not before.
    f.panel.show(TarvelState::idle, QStringLiteral("Nothing heard"), OverlayTone::failure);
    QElapsedTimer clock;
    clock.start();
    f.panel.hide(0.3);
    QTest::qWait(200);
    EXPECT_TRUE(f.panel.isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.panel.isShown(); }, 1000));
    EXPECT_GE(clock.elapsed(), 295);

    // A show before the delay ends keeps the overlay up for good.
    f.panel.show(TarvelState::idle, QStringLiteral("Nothing heard"), OverlayTone::failure);
    f.panel.hide(0.15);
    QTest::qWait(50);
    f.panel.show(TarvelState::recording, std::nullopt, OverlayTone::success);
    QTest::qWait(300);
    EXPECT_TRUE(f.panel.isShown());
    EXPECT_EQ(f.model.state(), TarvelState::recording);
}

TEST(Spinner, RingRunsClockwiseFromThreeOClockOverSeventyTwoPercent) {
    // Unturned, the gap is the arc just counter-clockwise of three o'clock: 0 to 100.8 degrees.
    Spinner spinner(15);
    QImage image(15, 15, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    spinner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    const double radius = 6.5;
    struct Case {
        double degrees;  // counter-clockwise from three o'clock
        bool drawn;
    };
    const Case cases[] = {{45, false}, {80, false}, {135, true}, {225, true}, {315, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * M_PI / 180;
        const QPoint p(int(7.5 + radius * std::cos(a)), int(7.5 - radius * std::sin(a)));
        EXPECT_EQ(qAlpha(image.pixel(p)) > 100, c.drawn) << p.x() << "," << p.y();
    }
}

TEST(OverlayPanel, SpinnerTurnsOnlyWhileProcessingIsShown) {
    Fixture f(QRect(0, 0, 800, 600));
    f.panel.show(TarvelState::processing, std::nullopt, OverlayTone::success);
    QTest::qWait(100);
    EXPECT_TRUE(f.panel.view()->spinner()->spinning());
    f.panel.show(TarvelState::idle, std::nullopt, OverlayTone::success);
    EXPECT_FALSE(f.panel.view()->spinner()->spinning());
}

}  // namespace

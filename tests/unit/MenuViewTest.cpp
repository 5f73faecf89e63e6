#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUuid>

#include "FakeAudioRecorder.h"
#include "FakeHotkeyMonitor.h"
#include "FakeLabsAnswer.h"
#include "FakeMicrophone.h"
#include "FakeOverlay.h"
#include "FakeSoundPlayer.h"
#include "FakeTextInserter.h"
#include "FakeTranscriber.h"
#include "TestEnvironment.h"
#include "account/AccountStatus.h"
#include "account/labs/LabsAnswerMode.h"
#include "app/tray/MenuView.h"
#include "engine/core/HotkeySpec.h"
#include "engine/core/WallClock.h"
#include "engine/dictation/TarvelController.h"
#include "engine/history/HistoryStore.h"

namespace {

using Inputs = MenuView::Inputs;

// One line per row: "[x]" marks a disabled button, "= " a text, "-" a separator, "> " a submenu
// followed by its entries indented.
QStringList render(const QList<MenuView::Row>& rows, const QString& indent = {}) {
    QStringList lines;
    for (const MenuView::Row& row : rows) {
        switch (row.kind) {
            case MenuView::Kind::separator:
                lines << indent + QStringLiteral("-");
                break;
            case MenuView::Kind::text:
                lines << indent + QStringLiteral("= ") + row.title;
                break;
            case MenuView::Kind::button:
                lines << indent + (row.enabled ? QString() : QStringLiteral("[x] ")) + row.title +
                             (row.shortcut.isEmpty() ? QString()
                                                     : QStringLiteral(" ^") + row.shortcut);
                break;
            case MenuView::Kind::submenu:
                lines << indent + QStringLiteral("> ") + row.title;
                lines << render(row.children, indent + QStringLiteral("  "));
                break;
        }
    }
    return lines;
}

Inputs base() {
    Inputs in;
    in.providerRaw = QStringLiteral("dovraneTarvel");
    in.hotkeyJSON = HotkeySpec::defaultSpec().jsonString();
    return in;
}

const QStringList kTail{QStringLiteral("-"), QStringLiteral("Settings… ^Ctrl+,"),
                        QStringLiteral("Quit Dovrane Tarvel ^Ctrl+Q")};

TEST(MenuView, FreshIdleMenu) {
    EXPECT_EQ(render(MenuView::rows(base())),
              QStringList({"Open Dovrane Tarvel", "-", "= Dovrane Tarvel: ready", "= Auto-detect",
                           "= Super+Space to start / stop", "-", "Start Dictation"}) +
                  kTail);
}

TEST(MenuView, BusyMenuWithEveryOptionalRow) {
    Inputs in = base();
    in.state = TarvelState::recording;
    in.hotkeyActive = false;
    in.lastTranscript = QStringLiteral("hello");
    in.lastError = QStringLiteral("Groq: API key rejected. Check it in Settings.");
    in.signedIn = true;
    in.email = QStringLiteral("ann@example.com");
    in.remainingSeconds = 125;
    in.answerModeEnabled = true;
    in.language = QStringLiteral(" FR ");
    in.historyEmpty = false;
    in.newestTranscribeMs = 1234;
    for (int i = 0; i < 20; ++i) {
        in.history << QStringLiteral("entry %1").arg(i);
    }
    in.history[0] = QString(70, QLatin1Char('a'));
    in.history[1] = QString(71, QLatin1Char('b'));
    QStringList expected{"Open Dovrane Tarvel",
                         "-",
                         "= ● Listening…",
                         "= Answer mode on",
                         "= ann@example.com",
                         "= 2 minutes left today",
                         "= French",
                         "= Super+Space to start / stop",
                         "= Last dictation: 1.2 s",
                         "= ⚠️ Hotkey inactive: another program holds the shortcut",
                         "-",
                         "Stop & Transcribe",
                         "Copy Last Transcript",
                         "> History",
                         "  " + QString(70, QLatin1Char('a')),
                         "  " + QString(70, QLatin1Char('b')) + "…"};
    for (int i = 2; i < 15; ++i) {
        expected << QStringLiteral("  entry %1").arg(i);
    }
    expected << "-"
             << "= ⚠️ Groq: API key rejected. Check it in Settings.";
    EXPECT_EQ(render(MenuView::rows(in)), expected + kTail);
}

TEST(MenuView, ConditionalRows) {
    struct Case {
        const char* name;
        std::function<void(Inputs&)> setUp;
        QStringList present;
        QStringList absent;
    };
    const QString email32 = QString(20, QLatin1Char('e')) + QStringLiteral("@example.com");
    const QString email33 = QLatin1Char('x') + email32;
    const Case cases[] = {
        {"processing disables start",
         [](Inputs& in) { in.state = TarvelState::processing; },
         {"= Transcribing…", "[x] Start Dictation"},
         {"Start Dictation", "Stop & Transcribe"}},
        {"unknown provider counts as hosted",
         [](Inputs& in) {
             in.providerRaw = QStringLiteral("somethingElse");
             in.signedIn = true;
             in.email = QStringLiteral("a@b.c");
             in.remainingSeconds = 30;
             in.answerModeEnabled = true;
         },
         {"= Answer mode on", "= a@b.c", "= under a minute left today"},
         {}},
        {"groq hides account rows",
         [](Inputs& in) {
             in.providerRaw = QStringLiteral("groq");
             in.signedIn = true;
             in.email = QStringLiteral("a@b.c");
             in.remainingSeconds = 30;
             in.answerModeEnabled = true;
         },
         {},
         {"= Answer mode on", "= a@b.c", "= under a minute left today"}},
        {"openai hides account rows",
         [](Inputs& in) {
             in.providerRaw = QStringLiteral("openai");
             in.signedIn = true;
             in.email = QStringLiteral("a@b.c");
             in.answerModeEnabled = true;
         },
         {},
         {"= Answer mode on", "= a@b.c"}},
        {"e-mail of 32 shown whole",
         [&](Inputs& in) {
             in.signedIn = true;
             in.email = email32;
         },
         {"= " + email32},
         {}},
        {"e-mail of 33 cut to 31 and an ellipsis",
         [&](Inputs& in) {
             in.signedIn = true;
             in.email = email33;
         },
         {"= " + email33.left(31) + "…"},
         {"= " + email33}},
        {"e-mail needs a sign-in",
         [](Inputs& in) { in.email = QStringLiteral("a@b.c"); },
         {},
         {"= a@b.c"}},
        {"empty e-mail shows nothing",
         [](Inputs& in) {
             in.signedIn = true;
             in.email = QString();
         },
         {},
         {"= "}},
        {"zero seconds left",
         [](Inputs& in) { in.remainingSeconds = 0; },
         {"= 0 minutes left today"},
         {}},
        {"newest record without transcription time",
         [](Inputs& in) {
             in.historyEmpty = false;
             in.newestCleanupMs = 500;
         },
         {},
         {"= Last dictation: 0.5 s"}},
        {"cleanup time is added",
         [](Inputs& in) {
             in.historyEmpty = false;
             in.newestTranscribeMs = 1000;
             in.newestCleanupMs = 250;
         },
         {"= Last dictation: 1.2 s"},
         {}},
        {"empty history has no time",
         [](Inputs& in) { in.newestTranscribeMs = 1000; },
         {},
         {"= Last dictation: 1.0 s"}},
        {"error line has its own separator",
         [](Inputs& in) { in.lastError = QStringLiteral("Nothing heard"); },
         {"= ⚠️ Nothing heard"},
         {}},
        {"broken shortcut JSON reads as the default",
         [](Inputs& in) { in.hotkeyJSON = QStringLiteral("{\"keyCode\": \"49\"}"); },
         {"= Super+Space to start / stop"},
         {}},
        {"unset shortcut reads as the default",
         [](Inputs& in) { in.hotkeyJSON = QString(); },
         {"= Super+Space to start / stop"},
         {}},
        {"unlisted language upper-cased",
         [](Inputs& in) { in.language = QStringLiteral("nl"); },
         {"= NL"},
         {"= Auto-detect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs in = base();
        c.setUp(in);
        const QStringList lines = render(MenuView::rows(in));
        for (const QString& line : c.present) {
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        }
        for (const QString& line : c.absent) {
            EXPECT_FALSE(lines.contains(line)) << line.toStdString();
        }
    }
    Inputs withError = base();
    withError.lastError = QStringLiteral("Nothing heard");
    const QStringList lines = render(MenuView::rows(withError));
    EXPECT_EQ(lines.indexOf("= ⚠️ Nothing heard") - 1,
              lines.indexOf("-", lines.indexOf("Start Dictation")));
}

TEST(MenuView, ActionsAndMenuTitles) {
    Inputs in = base();
    in.state = TarvelState::recording;
    in.lastTranscript = QStringLiteral("x");
    in.history = {QStringLiteral("Tom & Jerry"), QStringLiteral("second")};
    in.lastError = QStringLiteral("A & B");
    const QList<MenuView::Row> rows = MenuView::rows(in);
    auto find = [&](const QString& title) {
        for (const MenuView::Row& row : rows) {
            if (row.title == title) {
                return row;
            }
        }
        ADD_FAILURE() << title.toStdString();
        return MenuView::Row();
    };
    EXPECT_EQ(find("Open Dovrane Tarvel").action, MenuView::Action::openDashboard);
    EXPECT_EQ(find("Stop & Transcribe").action, MenuView::Action::toggleDictation);
    EXPECT_EQ(find("Stop & Transcribe").menuTitle(), "Stop && Transcribe");
    EXPECT_EQ(find("⚠️ A & B").menuTitle(), "⚠️ A && B");
    EXPECT_EQ(find("Copy Last Transcript").action, MenuView::Action::copyLastTranscript);
    EXPECT_EQ(find("Settings…").action, MenuView::Action::openSettings);
    EXPECT_EQ(find("Quit Dovrane Tarvel").action, MenuView::Action::quit);
    const MenuView::Row history = find("History");
    ASSERT_EQ(history.children.size(), 2);
    EXPECT_EQ(history.children[0].menuTitle(), "Tom && Jerry");
    // A tab would start the shortcut column of a Qt menu item.
    MenuView::Row tabbed;
    tabbed.title = QStringLiteral("Item\tPrice & tax");
    EXPECT_EQ(tabbed.menuTitle(), "Item Price && tax");
    EXPECT_EQ(history.children[1].action, MenuView::Action::copyHistoryEntry);
    EXPECT_EQ(history.children[1].index, 1);
}

TEST(MenuView, TruncationCountsCharactersNotCodeUnits) {
    // 32 emoji with skin tones are 32 characters although they take far more code units.
    QString faces;
    for (int i = 0; i < 32; ++i) {
        faces += QStringLiteral("👍🏽");
    }
    EXPECT_EQ(MenuView::truncated(faces, 32, 31), faces);
    const QString cut = MenuView::truncated(faces + "x", 32, 31);
    EXPECT_EQ(cut, faces.left(31 * 4) + "…");
}

// A server's message or a transcript may be a megabyte; the menu lays out only what it shows.
TEST(MenuView, LongTextsAreCutToWhatAMenuLineShows) {
    const QString word(1 << 20, u'x');
    Inputs in = base();
    in.lastError = QStringLiteral("Groq: ") + word;
    in.history = {word};
    in.lastTranscript = word;
    qsizetype longest = 0;
    QString errorLine;
    const QList<MenuView::Row> rows = MenuView::rows(in);
    for (const MenuView::Row& row : rows) {
        longest = std::max(longest, row.title.size());
        for (const MenuView::Row& child : row.children) {
            longest = std::max(longest, child.title.size());
        }
        if (row.title.startsWith(QStringLiteral("⚠️ Groq: "))) {
            errorLine = row.title;
        }
    }
    EXPECT_LE(longest, 400);
    EXPECT_TRUE(errorLine.startsWith(QStringLiteral("⚠️ Groq: xxxx")));
    EXPECT_TRUE(errorLine.endsWith(QStringLiteral("x…")));
}

// A wall clock that never moves: answer mode is switched by hand here.
class StillClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 5), QTime(9, 0)); }
    void setAlarm(const QDateTime&) override {}
    void cancelAlarm() override {}
};

// Every source the menu reads, the controller's own over fakes.
struct Sources {
    Sources() {
        env.settings->setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
        controller.start();
    }
    MenuView::Sources all() {
        return {&controller, &history, &account, &answerMode, env.settings.get()};
    }

    TestEnvironment env;
    FakeAudioRecorder recorder{env.dir.path()};
    FakeOverlay overlay;
    FakeTextInserter inserter;
    FakeTranscriber transcriber;
    FakeLabsAnswer labs;
    FakeMicrophone microphone;
    FakeSoundPlayer sounds;
    FakeHotkeyMonitorFactory hotkeys;
    HistoryStore history{env.dir.filePath(QStringLiteral("history.json"))};
    AccountStatus account;
    LabsAnswerMode answerMode{std::make_unique<StillClock>()};
    TarvelController controller{{&recorder, &overlay, &inserter, &transcriber, &labs, &microphone,
                                 &sounds, &hotkeys, &history}};
};

TEST(MenuView, FollowsItsSourcesWithOneRebuildPerTurn) {
    Sources sources;
    MenuView view(sources.all());
    int announced = 0;
    QStringList shown;
    QObject::connect(&view, &MenuView::rowsChanged, [&] {
        ++announced;
        shown = render(view.rows());
    });
    Dictation record;
    record.id = QUuid::createUuid();
    record.date = QDateTime::currentDateTimeUtc();
    record.text = QStringLiteral("Newest words");
    record.transcribeMs = 1500;

    const struct {
        const char* change;
        std::function<void()> make;
        QString row;  // a row only the change brings
    } changes[] = {
        {"a take starts", [&] { sources.controller.beginRecording(); }, "= ● Listening…"},
        {"a take is cancelled", [&] { sources.controller.cancelRecording(); },
         "= Dovrane Tarvel: ready"},
        {"a record is added", [&] { sources.history.append(record); }, "= Last dictation: 1.5 s"},
        {"the shortcut is lost", [&] { sources.controller.hotkeyPermissionLost(); },
         "= ⚠️ Hotkey inactive: another program holds the shortcut"},
        {"the minutes left arrive", [&] { sources.account.setRemainingSeconds(600); },
         "= 10 minutes left today"},
        {"answer mode goes on", [&] { sources.answerMode.setEnabled(true); }, "= Answer mode on"},
        {"the language is set",
         [&] { sources.env.settings->setValue(QStringLiteral("language"), QStringLiteral("fr")); },
         "= French"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const int before = announced;
        c.make();
        EXPECT_EQ(announced, before) << "announced inside the change";
        QCoreApplication::processEvents();
        EXPECT_EQ(announced, before + 1);
        EXPECT_TRUE(shown.contains(c.row)) << shown.join('\n').toStdString();
    }
    EXPECT_TRUE(shown.contains("> History")) << "the controller's history follows the record";

    // A take's worth of changes in one turn: one rebuild, showing the last of them.
    const int before = announced;
    sources.controller.beginRecording();
    sources.account.setRemainingSeconds(90);
    sources.answerMode.setEnabled(false);
    sources.env.settings->setValue(QStringLiteral("language"), QStringLiteral("de"));
    sources.controller.cancelRecording();
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, before + 1);
    EXPECT_TRUE(shown.contains("= Dovrane Tarvel: ready"));
    EXPECT_TRUE(shown.contains("= 1 minute left today"));
    EXPECT_TRUE(shown.contains("= German"));
    EXPECT_FALSE(shown.contains("= Answer mode on"));

    // A setting the menu does not show changes nothing.
    sources.env.settings->setValue(QStringLiteral("soundsEnabled"), false);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, before + 1);
}

}  // namespace

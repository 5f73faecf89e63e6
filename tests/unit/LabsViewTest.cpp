#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimeZone>
#include <chrono>
#include <memory>

#include "FakeAudioRecorder.h"
#include "FakeHotkeyMonitor.h"
#include "FakeLabsAnswer.h"
#include "FakeMicrophone.h"
#include "FakeOverlay.h"
#include "FakeSoundPlayer.h"
#include "FakeTextInserter.h"
#include "FakeTranscriber.h"
#include "Gate.h"
#include "LiteralText.h"
#include "TestClock.h"
#include "TestEnvironment.h"
#include "account/labs/LabsAnswerMode.h"
#include "account/labs/LabsSession.h"
#include "dashboard/DashboardPages.h"
#include "dashboard/DictionaryPage.h"
#include "dashboard/InsightsPage.h"
#include "dashboard/LabsPage.h"
#include "dashboard/LabsView.h"
#include "dashboard/SegmentedPicker.h"
#include "dashboard/StatsCardWidget.h"
#include "engine/core/WallClock.h"
#include "engine/dictation/TarvelController.h"
#include "engine/history/HistoryStore.h"

using namespace std::chrono_literals;

namespace {

const QString kSignIn = QStringLiteral("Sign in under Settings to start dictating");

// A wall clock that never moves on its own: the answer mode's 30 minutes never run out here.
class StillClock final : public WallClock {
public:
    QDateTime now() const override {
        return QDateTime(QDate(2026, 12, 18), QTime(12, 0), QTimeZone::utc());
    }
    void setAlarm(const QDateTime&) override {}
    void cancelAlarm() override {}
};

// The page's model over a real session, answer mode and controller, the controller driving
// fakes; copies and pastes are recorded in order.
struct Rig {
    Rig() {
        env.settings->setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
        env.settings->setValue(QStringLiteral("cleanupEnabled"), false);
        env.settings->setValue(QStringLiteral("soundsEnabled"), false);
        time.monotonic = [this] { return clock; };
        TarvelController::Timing timing;
        timing.clock = &time;
        controller = std::make_unique<TarvelController>(
            TarvelController::Dependencies{&recorder, &overlay, &inserter, &transcriber, &labs,
                                           &microphone, &sounds, &hotkeys, &history},
            timing);
        inserter.onInsert = [this] { journal << QStringLiteral("paste ") + inserter.texts.last(); };
    }

    LabsView::Dependencies dependencies() {
        LabsView::Dependencies deps;
        deps.settings = &Settings::shared();
        deps.session = &session;
        deps.controller = controller.get();
        deps.answerMode = &answerMode;
        deps.inserter = &inserter;
        deps.copyText = [this](const QString& text) { journal << QStringLiteral("copy ") + text; };
        deps.openSettings = [this] { journal << QStringLiteral("open settings"); };
        return deps;
    }
    std::unique_ptr<LabsView> view() { return std::make_unique<LabsView>(dependencies()); }

    TestEnvironment env;
    FakeAudioRecorder recorder{env.dir.path()};
    FakeOverlay overlay;
    FakeTextInserter inserter;
    FakeTranscriber transcriber;
    FakeLabsAnswer labs;
    FakeMicrophone microphone;
    FakeSoundPlayer sounds;
    FakeHotkeyMonitorFactory hotkeys;
    HistoryStore history{env.dir.filePath(QStringLiteral("history.json")), nullptr,
                         QTimeZone::utc()};
    std::chrono::nanoseconds clock = 1000s;
    TestClock time;
    std::unique_ptr<TarvelController> controller;
    LabsSession session;
    LabsAnswerMode answerMode{std::make_unique<StillClock>()};
    QStringList journal;
};

}  // namespace

TEST(LabsView, CountersCountWhatTheUserSeesAsCharacters) {
    const struct {
        const char* name;
        QString text;
        qsizetype count;
    } cases[] = {
        {"empty", "", 0},
        {"letters", "abc", 3},
        {"spaces count", "   ", 3},
        {"line breaks count", "a\nb", 3},
        {"combining accents", QStringLiteral("e\u0301te\u0301"), 3},
        {"emoji with skin tone", QStringLiteral("\U0001F44D\U0001F3FD"), 1},
        {"family joined by zero-width joiners",
         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},
        {"flag", QStringLiteral("\U0001F1E9\U0001F1EA!"), 2},
        {"Hangul jamo", QStringLiteral("\u1100\u1161\u11A8"), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LabsView::characterCount(c.text), c.count) << c.name;
    }
    EXPECT_EQ(LabsView::counter(QString(8001, QLatin1Char('a')), LabsView::kPromptLimit),
              "8001/8000");
    EXPECT_EQ(LabsView::counter(QStringLiteral("\U0001F44D\U0001F3FD"), LabsView::kContextLimit),
              "1/4000");

    Rig rig;
    auto view = rig.view();
    rig.session.setPrompt(QStringLiteral("  e\u0301 "));
    rig.session.setContext(QStringLiteral("\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(view->promptCounter(), "4/8000");
    EXPECT_EQ(view->contextCounter(), "1/4000");
}

TEST(LabsView, TextsOfTheModesAndTheAnswerLine) {
    const struct {
        LabsMode mode;
        const char* description;
        const char* prompt;
        std::optional<QString> context;
    } modes[] = {
        {LabsMode::answer, "Ask a question and get a plain answer.", "Your question", std::nullopt},
        {LabsMode::reply, "Draft a reply to a message you paste in below.", "How to reply",
         QStringLiteral("Paste the message you are replying to")},
        {LabsMode::rewrite, "Rewrite text you paste in below, the way you ask.",
         "How to rewrite it", QStringLiteral("Paste the text to rewrite")},
    };
    for (const auto& m : modes) {
        EXPECT_EQ(LabsView::modeDescription(m.mode), m.description);
        EXPECT_EQ(LabsView::promptTitle(m.mode), m.prompt);
        EXPECT_EQ(LabsView::contextTitle(m.mode), m.context);
    }

    const struct {
        const char* provider;
        const char* model;
        QString line;
    } answers[] = {
        {"claude", "claude-sonnet", QStringLiteral("Claude \u00B7 claude-sonnet")},
        {"chatgpt", "", QStringLiteral("ChatGPT \u00B7 ")},
        {"gemini pro", "g-1", QStringLiteral("Gemini Pro \u00B7 g-1")},
        {"MISTRAL-large", "M", QStringLiteral("Mistral-Large \u00B7 M")},
        {"\u00E9lan vital", "", QStringLiteral("\u00C9lan Vital \u00B7 ")},
        {"Claude", "x", QStringLiteral("Claude \u00B7 x")},
        {"", "x", QStringLiteral(" \u00B7 x")},
    };
    for (const auto& a : answers) {
        EXPECT_EQ(LabsView::answerLine(LabsAnswer{
                      "text", QString::fromUtf8(a.provider), QString::fromUtf8(a.model), {}, {}}),
                  a.line)
            << a.provider;
    }
}

TEST(LabsView, OwnKeyBackEndsShowOnlyTheBannerAndNeverAsk) {
    Rig rig;
    const struct {
        const char* provider;
        bool ownKey;
    } cases[] = {{"groq", true}, {"openai", true}, {"dovraneTarvel", false},
                 {"", false},    {"Groq", false},  {"mystery", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        rig.env.settings->setValue(QStringLiteral("provider"), QString::fromLatin1(c.provider));
        auto view = rig.view();
        EXPECT_EQ(view->ownKeyBackEnd(), c.ownKey);
        EXPECT_EQ(view->headerCaption().has_value(), !c.ownKey);
    }

    rig.env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    auto view = rig.view();
    view->pageShown();
    EXPECT_FALSE(rig.session.didLoadProviders);
    EXPECT_FALSE(rig.session.loadingProviders());
    view->openSettings();
    EXPECT_EQ(rig.journal, QStringList{"open settings"});

    // Switching to the hosted service while the page is shown brings the panel and its query;
    // until it has run, the provider item shows the loading indicator.
    EXPECT_EQ(view->providerItem(), LabsView::ProviderItem::loading);
    QSignalSpy changed(view.get(), &LabsView::changed);
    rig.env.settings->setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(rig.session.didLoadProviders);
    // Signed out: the query fails at once with the sign-in message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.session.loadingProviders(); }, 5000));
    EXPECT_EQ(view->providerItem(), LabsView::ProviderItem::message);
    EXPECT_EQ(view->providerMessage(), kSignIn);

    // A page that is not on screen leaves the list alone.
    view->pageHidden();
    rig.session.didLoadProviders = false;
    rig.env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    rig.env.settings->setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
    EXPECT_FALSE(rig.session.didLoadProviders);
}

TEST(LabsView, ProviderItemAndItsQuery) {
    Rig rig;
    auto view = rig.view();
    QSignalSpy loading(&rig.session, &LabsSession::loadingProvidersChanged);
    EXPECT_EQ(view->providerItem(), LabsView::ProviderItem::loading);  // no query yet
    view->pageShown();
    EXPECT_TRUE(rig.session.didLoadProviders);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.session.loadingProviders(); }, 5000));
    EXPECT_EQ(loading.size(), 2);  // on, then off
    EXPECT_EQ(view->providerItem(), LabsView::ProviderItem::message);
    EXPECT_EQ(view->providerMessage(), kSignIn);

    // The sign-in message does not stick: the next showing asks again.
    view->pageHidden();
    view->pageShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.session.loadingProviders(); }, 5000));
    EXPECT_EQ(loading.size(), 4);

    rig.session.setProvidersError(std::nullopt);
    EXPECT_EQ(view->providerMessage(), "Labs is not offered on this server right now.");
    rig.session.setAvailableProviders({LabsProvider::chatgpt});
    EXPECT_EQ(view->providerItem(), LabsView::ProviderItem::picker);
    EXPECT_EQ(view->offeredProviders(), QList<LabsProvider>{LabsProvider::chatgpt});
    // A list offered is kept: showing the page again asks nothing.
    view->pageHidden();
    view->pageShown();
    EXPECT_EQ(loading.size(), 4);
}

TEST(LabsView, PickerShowsTheChoiceAndStoresOnlyWhatTheUserPicks) {
    Rig rig;
    auto view = rig.view();
    rig.session.setAvailableProviders({LabsProvider::chatgpt});
    rig.env.settings->setValue(QStringLiteral("labsProvider"), QStringLiteral("claude"));
    EXPECT_EQ(view->providerBinding().get(), LabsProvider::chatgpt);
    EXPECT_TRUE(view->answerModeText().contains("answered by ChatGPT and the answer is pasted"));
    EXPECT_EQ(rig.env.settings->string(QStringLiteral("labsProvider")), "claude");
    EXPECT_EQ(view->answerModeText(),
              "While this is on, an ordinary dictation is answered by ChatGPT and the answer is "
              "pasted instead of the transcript. Turns itself off after 30 minutes.");

    // "Get answer" asks the provider shown.
    rig.session.setAvailableProviders({LabsProvider::claude, LabsProvider::chatgpt});
    view->providerBinding().set(LabsProvider::chatgpt);
    EXPECT_EQ(rig.env.settings->string(QStringLiteral("labsProvider")), "chatgpt");
    EXPECT_EQ(view->selectedProvider(), LabsProvider::chatgpt);
    view->providerBinding().set(LabsProvider::claude);
    EXPECT_EQ(rig.env.settings->string(QStringLiteral("labsProvider")), "claude");
}

TEST(LabsView, AnswerModeCanAlwaysBeSwitchedOffButOnlyOnWithAProvider) {
    const struct {
        const char* name;
        bool on;
        QList<LabsProvider> offered;
        bool loading;
        bool toggleEnabled;
    } cases[] = {
        {"off, nothing offered", false, {}, false, false},
        {"off, still loading", false, {}, true, false},
        {"off, a provider offered", false, {LabsProvider::claude}, false, true},
        {"on, nothing offered (restored at start)", true, {}, false, true},
        {"on, still loading", true, {}, true, true},
        {"on, a provider offered", true, {LabsProvider::chatgpt}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto view = rig.view();
        rig.answerMode.setEnabled(c.on);
        rig.session.setAvailableProviders(c.offered);
        rig.session.setLoadingProviders(c.loading);
        EXPECT_EQ(view->answerModeBinding().get(), c.on);
        EXPECT_EQ(view->answerModeToggleEnabled(), c.toggleEnabled);
        if (c.on) {
            view->answerModeBinding().set(false);
            EXPECT_FALSE(rig.answerMode.enabled());
            EXPECT_FALSE(rig.env.settings->contains(QStringLiteral("labsAnswerModeExpiresAt")));
            EXPECT_EQ(view->answerModeToggleEnabled(), !c.offered.isEmpty());
        } else if (c.toggleEnabled) {
            view->answerModeBinding().set(true);
            EXPECT_TRUE(rig.answerMode.enabled());
            EXPECT_TRUE(rig.env.settings->contains(QStringLiteral("labsAnswerModeExpiresAt")));
        }
    }
}

TEST(LabsView, DictatingThePrompt) {
    Rig rig;
    auto view = rig.view();
    EXPECT_EQ(view->dictateButton(), (LabsView::DictateButton{"Dictate prompt", "mic.fill", true}));
    rig.session.setPrompt(QStringLiteral("typed before"));
    view->pressDictateButton();
    EXPECT_EQ(rig.controller->state(), TarvelState::recording);
    EXPECT_EQ(view->dictateButton(),
              (LabsView::DictateButton{"Stop dictating", "stop.circle.fill", true}));

    // The page may be gone by the time the transcript comes: the session still gets it.
    view.reset();
    rig.clock += 2s;
    auto page = rig.view();
    page->pressDictateButton();  // "Stop dictating"
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.controller->state() == TarvelState::idle; }));
    EXPECT_EQ(rig.session.prompt(), "hello there");
    EXPECT_TRUE(rig.history.records().isEmpty());
    EXPECT_TRUE(rig.inserter.texts.isEmpty());

    // A take too short to transcribe leaves the prompt as it was, and the next ordinary
    // dictation is pasted, not captured.
    page->pressDictateButton();
    rig.clock += 300ms;
    page->pressDictateButton();
    EXPECT_EQ(rig.controller->state(), TarvelState::idle);
    rig.controller->beginRecording();
    rig.clock += 2s;
    rig.transcriber.transcript = QStringLiteral("an ordinary dictation");
    rig.controller->finishRecording(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.controller->state() == TarvelState::idle; }));
    EXPECT_EQ(rig.session.prompt(), "hello there");
    EXPECT_EQ(rig.inserter.texts, QStringList{"an ordinary dictation"});

    // While a dictation is processing the button is disabled; one started by the shortcut reads
    // "Stop dictating" and is finished by it, paste included.
    Gate gate;
    rig.transcriber.transcribeGate = &gate;
    rig.controller->beginRecording();
    EXPECT_EQ(page->dictateButton().title, "Stop dictating");
    rig.clock += 2s;
    page->pressDictateButton();
    EXPECT_EQ(rig.controller->state(), TarvelState::processing);
    EXPECT_EQ(page->dictateButton(),
              (LabsView::DictateButton{"Dictate prompt", "mic.fill", false}));
    page->pressDictateButton();
    EXPECT_EQ(rig.controller->state(), TarvelState::processing);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.controller->state() == TarvelState::idle; }));
    EXPECT_EQ(rig.inserter.texts.size(), 2);
}

TEST(LabsView, CopyAndPasteTheAnswer) {
    Rig rig;
    auto view = rig.view();
    view->copyAnswer();
    view->pasteAnswerIntoLastApp();
    EXPECT_TRUE(rig.journal.isEmpty());  // nothing to copy yet

    rig.session.setAnswer(LabsAnswer{"The answer.", "claude", "m", {}, {}});
    view->copyAnswer();
    EXPECT_EQ(rig.journal, QStringList{"copy The answer."});
    rig.journal.clear();
    view->pasteAnswerIntoLastApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.journal.size() == 2; }));
    EXPECT_EQ(rig.journal, (QStringList{"copy The answer.", "paste The answer."}));
}

TEST(LabsPage, DrawsTheModelAndWritesTheSessionOnEdits) {
    Rig rig;
    rig.session.didLoadProviders = true;  // the page does not ask again below
    rig.session.setAvailableProviders({LabsProvider::claude, LabsProvider::chatgpt});
    rig.env.settings->setValue(QStringLiteral("labsProvider"), QStringLiteral("chatgpt"));
    LabsPage page(rig.view().release());
    page.resize(700, 900);
    page.show();
    QCoreApplication::processEvents();

    const auto shownLabels = [&page] {
        QStringList out;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&page)) {
                out << label->text();
            }
        }
        return out;
    };
    const auto button = [&page](const QString& text) {
        for (QPushButton* b : page.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return static_cast<QPushButton*>(nullptr);
    };
    auto* provider = page.findChild<SegmentedPicker*>();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->accessibleName(), "Provider");
    EXPECT_EQ(provider->segments(), (QStringList{"Claude", "ChatGPT"}));
    EXPECT_EQ(provider->current(), 1);
    EXPECT_TRUE(
        shownLabels().contains("Ask Claude or ChatGPT. Uses 30 seconds of your daily minutes per "
                               "answer."));
    EXPECT_FALSE(shownLabels().contains("Paste the message you are replying to"));

    // The user's pick is stored; the editors write the session at every edit.
    provider->button(0)->click();
    EXPECT_EQ(rig.env.settings->string(QStringLiteral("labsProvider")), "claude");
    QPlainTextEdit* prompt = nullptr;
    for (auto* edit : page.findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == "Your question") {
            prompt = edit;
        }
    }
    ASSERT_NE(prompt, nullptr);
    QPushButton* ask = button("Get answer");
    ASSERT_NE(ask, nullptr);
    EXPECT_FALSE(ask->isEnabled());
    QTest::keyClicks(prompt, "   ");
    EXPECT_EQ(rig.session.prompt(), "   ");
    EXPECT_FALSE(ask->isEnabled());
    QTest::keyClicks(prompt, "why?");
    EXPECT_EQ(rig.session.prompt(), "   why?");
    EXPECT_TRUE(ask->isEnabled());
    EXPECT_TRUE(shownLabels().contains("7/8000"));
    rig.session.setPrompt(QStringLiteral("dictated"));
    EXPECT_EQ(prompt->toPlainText(), "dictated");

    // Reply mode shows the context editor with its earlier text.
    rig.session.setContext(QStringLiteral("the message"));
    rig.session.setMode(LabsMode::reply);
    EXPECT_TRUE(shownLabels().contains("Paste the message you are replying to"));
    EXPECT_TRUE(shownLabels().contains("11/4000"));

    // The answer: read-only but enabled, with its line; Copy and Paste keep the focus.
    EXPECT_EQ(button("Copy")->isVisibleTo(&page), false);
    rig.session.setAnswer(LabsAnswer{"A long answer.", "gemini", "", {}, {}});
    EXPECT_TRUE(shownLabels().contains(QStringLiteral("Gemini \u00B7 ")));
    QPlainTextEdit* answer = nullptr;
    for (auto* edit : page.findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == "Answer") {
            answer = edit;
        }
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->isReadOnly());
    EXPECT_TRUE(answer->isEnabled());
    EXPECT_EQ(answer->toPlainText(), "A long answer.");
    EXPECT_GE(answer->height(), 100);
    EXPECT_LE(answer->height(), 240);
    for (const char* text : {"Copy", "Paste into last app"}) {
        ASSERT_NE(button(text), nullptr);
        EXPECT_TRUE(button(text)->isVisibleTo(&page));
        EXPECT_EQ(button(text)->focusPolicy(), Qt::StrongFocus);
    }
    button("Copy")->click();
    EXPECT_EQ(rig.journal.last(), "copy A long answer.");

    // The toggle: off and disabled without a provider; on, it can still be switched off.
    auto* toggle = page.findChild<QCheckBox*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isEnabled());
    toggle->click();
    EXPECT_TRUE(rig.answerMode.enabled());
    rig.session.setAvailableProviders({});
    EXPECT_TRUE(toggle->isEnabled());
    toggle->click();
    EXPECT_FALSE(rig.answerMode.enabled());
    EXPECT_FALSE(toggle->isEnabled());

    // Groq: the banner only.
    rig.env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    EXPECT_TRUE(
        shownLabels().contains("Labs needs a Dovrane Tarvel account. Sign in under Settings."));
    EXPECT_FALSE(shownLabels().contains("Recent"));
    EXPECT_FALSE(toggle->isVisibleTo(&page));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.findChild<QScrollArea*>()->verticalScrollBar()->isVisible())
        << "nothing scrolls, so no scroll bar";
    button("Open Settings")->click();
    EXPECT_EQ(rig.journal.last(), "open settings");
}

TEST(LabsPage, RecentShowsTheFiveNewestAnswersAtMostThreeLinesEach) {
    Rig rig;
    LabsPage page(rig.view().release());
    page.resize(500, 900);
    page.show();
    QCoreApplication::processEvents();
    QList<LabsHistoryItem> items;
    for (int i = 0; i < 5; ++i) {
        items.append(LabsHistoryItem{
            QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
            i % 2 ? LabsProvider::chatgpt : LabsProvider::claude, LabsMode::rewrite, "prompt",
            QStringLiteral("answer %1 ").arg(i).repeated(i == 0 ? 200 : 1)});
    }
    rig.session.setHistory(items);
    QCoreApplication::processEvents();
    QStringList lines;
    QLabel* longest = nullptr;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&page)) {
            continue;
        }
        if (label->text().contains(QStringLiteral(" \u00B7 "))) {
            lines << label->text();
        }
        if (label->text().startsWith("answer 0")) {
            longest = label;
        }
    }
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("Claude \u00B7 Rewrite"), QStringLiteral("ChatGPT \u00B7 Rewrite"),
                  QStringLiteral("Claude \u00B7 Rewrite"), QStringLiteral("ChatGPT \u00B7 Rewrite"),
                  QStringLiteral("Claude \u00B7 Rewrite")}));
    ASSERT_NE(longest, nullptr);
    EXPECT_TRUE(longest->text().endsWith(QChar(0x2026))) << longest->text().toStdString();
    EXPECT_LE(longest->height(), 3 * longest->fontMetrics().lineSpacing() + 4);
}

TEST(LabsPage, ALongAnswerOpensAtItsFirstLineWithItsCardInView) {
    Rig rig;
    rig.session.didLoadProviders = true;
    rig.session.setAvailableProviders({LabsProvider::claude});
    LabsPage page(rig.view().release());
    page.resize(760, 520);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QPlainTextEdit* answer = nullptr;
    for (auto* edit : page.findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == "Answer") {
            answer = edit;
        }
    }
    ASSERT_NE(answer, nullptr);

    // The first answer of the page and later ones alike: lines, or one long paragraph.
    const QString words = QStringLiteral("A long answer that goes on and on. ").repeated(60);
    QStringList lines{QStringLiteral("First line of the next one.")};
    for (int i = 0; i < 40; ++i) {
        lines << QStringLiteral("Line %1 of a long answer that goes on.").arg(i);
    }
    for (const QString& text : {words, lines.join('\n'), QStringLiteral("Again: ") + words}) {
        SCOPED_TRACE(text.left(20).toStdString());
        rig.session.setAnswer(LabsAnswer{text, "claude", "m", {}, {}});
        const auto settled = [&] {
            QWidget* card = answer->parentWidget();
            const QRect shown(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
            // The card laid out around the editor, inside the page's viewport.
            return card->height() > answer->height() && answer->verticalScrollBar()->value() == 0 &&
                   answer->verticalScrollBar()->maximum() > 0 &&
                   scroll->viewport()->rect().contains(shown.topLeft()) &&
                   shown.bottom() <= scroll->viewport()->height();
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 2000));
        EXPECT_EQ(answer->cursorForPosition(QPoint(2, 2)).position(), 0) << "the first line shows";
        EXPECT_EQ(answer->verticalScrollBar()->value(), 0);
        // Back to the top of the page, as the user reads on elsewhere.
        scroll->verticalScrollBar()->setValue(0);
    }
}

// Text from the user, a file or a server shows as typed: markup in it is never drawn as markup.
TEST(OutsideText, DashboardLabelsShowItLiterally) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QWidget>(Rig&)> show;  // a page showing kTagLikeText
    };
    const auto labs = [](Rig& rig) {
        rig.session.didLoadProviders = true;
        auto page = std::make_unique<LabsPage>(rig.view().release());
        page->resize(600, 1200);
        page->show();
        return page;
    };
    const std::vector<Case> cases{
        {"dictionary term",
         [](Rig& rig) {
             rig.env.settings->setValue(QStringLiteral("vocabulary"), kTagLikeText);
             return std::make_unique<DictionaryPage>(Settings::shared());
         }},
        {"Labs provider query's error",
         [labs](Rig& rig) {
             auto page = labs(rig);  // its first showing asks for the list: that query failed
             rig.session.setLoadingProviders(false);
             rig.session.setProvidersError(kTagLikeText);
             return page;
         }},
        {"Labs request's error",
         [labs](Rig& rig) {
             rig.session.setAvailableProviders({LabsProvider::claude});
             rig.session.setError(kTagLikeText);
             return labs(rig);
         }},
        {"Labs answer's model and provider",
         [labs](Rig& rig) {
             rig.session.setAvailableProviders({LabsProvider::claude});
             rig.session.setAnswer(LabsAnswer{"text", kTagLikeText, kTagLikeText, {}, {}});
             return labs(rig);
         }},
        {"Labs recent answer",
         [labs](Rig& rig) {
             rig.session.setAvailableProviders({LabsProvider::claude});
             rig.session.setHistory({LabsHistoryItem{
                 QUuid::createUuid(), QDateTime::currentDateTimeUtc(), LabsProvider::claude,
                 LabsMode::answer, kTagLikeText, kTagLikeText}});
             return labs(rig);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        const std::unique_ptr<QWidget> page = c.show(rig);
        QCoreApplication::processEvents();
        const QStringList labels = labelsShowing(page.get(), kTagLikeText);
        ASSERT_FALSE(labels.isEmpty());
        for (const QString& label : labels) {
            EXPECT_TRUE(label.endsWith(QStringLiteral(": plain"))) << label.toStdString();
        }
    }
}

TEST(DashboardPages, TheInsightsLabsAndHistoryPagesOverTheirServices) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Rig rig;
    DashboardContext context;
    context.store = &rig.history;
    context.settings = &Settings::shared();
    QWidget host;
    std::unique_ptr<QWidget> insights(
        DashboardPages::make(DashboardSection::insights, context, &host));
    EXPECT_NE(qobject_cast<InsightsPage*>(insights.get()), nullptr);
    // Without the Labs services (a test's dashboard), the Labs page is its title only.
    std::unique_ptr<QWidget> bare(DashboardPages::make(DashboardSection::labs, context, &host));
    EXPECT_NE(qobject_cast<SectionTitlePage*>(bare.get()), nullptr);
    context.labs = &rig.session;
    context.answerMode = &rig.answerMode;
    context.controller = rig.controller.get();
    context.inserter = &rig.inserter;
    std::unique_ptr<QWidget> labs(DashboardPages::make(DashboardSection::labs, context, &host));
    EXPECT_NE(qobject_cast<LabsPage*>(labs.get()), nullptr);

    // The history page carries the figure strip, which follows the store.
    std::unique_ptr<QWidget> history(
        DashboardPages::make(DashboardSection::dictation, context, &host));
    auto* strip = history->findChild<StatsCardWidget*>();
    ASSERT_NE(strip, nullptr);
    const auto texts = [strip] {
        QStringList out;
        for (QLabel* label : strip->findChildren<QLabel*>()) {
            out << label->text();
        }
        return out;
    };
    EXPECT_EQ(texts(), (QStringList{"0", "words dictated", "0", "average wpm", "0", "day streak"}));
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = QDateTime::currentDateTimeUtc();
    r.durationSeconds = 60;
    r.wordCount = 1234;
    r.text = QStringLiteral("text");
    rig.history.append(r);
    EXPECT_EQ(texts(),
              (QStringList{"1,234", "words dictated", "1234", "average wpm", "1", "day streak"}));
    QLocale::setDefault(saved);
}

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "AwaitWithin.h"
#include "TestEnvironment.h"
#include "engine/core/Prefs.h"
#include "engine/paste/TextInserter.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/clipboard/X11SelectionReader.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11Trust.h"

#include <xcb/xcb.h>

// Readable snapshots in failure messages.
void PrintTo(const ClipboardService::Format& format, std::ostream* os) {
    *os << format.mimeType.toStdString() << ": \"" << format.data.toStdString() << '"';
}

namespace {

using Snapshot = ClipboardService::Snapshot;

void xdotool(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << args.join(' ').toStdString();
}

// Another application on the clipboard: owns it with the given targets and answers requests
// (or stays silent), and can read the clipboard as any client would. It answers from a thread of
// its own, as a separate process would: a window of the test that reads the clipboard the way Qt
// does on Ctrl+V, blocking its thread, then gets an answer instead of waiting out Qt's time-out.
class OtherApp {
public:
    using Formats = QList<std::pair<QByteArray, QByteArray>>;

    explicit OtherApp(Formats formats, bool answers = true)
        : m_formats(std::move(formats)), m_answers(answers) {
        c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        clipboard = atom("CLIPBOARD");
        targets = atom("TARGETS");
        m_stop = atom("OTHER_APP_STOP");
        m_pump = std::thread([this] { pump(); });
    }
    ~OtherApp() {
        // A message to its own window ends the pump.
        xcb_client_message_event_t stop{};
        stop.response_type = XCB_CLIENT_MESSAGE;
        stop.format = 32;
        stop.window = window;
        stop.type = m_stop;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&stop));
        xcb_flush(c);
        m_pump.join();
        xcb_disconnect(c);
    }

    xcb_atom_t atom(const char* name) {
        auto* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    }
    void copy() {
        xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    void copy(Formats formats) {
        {
            const std::lock_guard lock(m_mutex);
            m_formats = std::move(formats);
        }
        copy();
    }
    bool owns() {
        auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
        const bool mine = r && r->owner == window;
        std::free(r);
        return mine;
    }
    // The clipboard's data for a target, as another client sees it.
    std::optional<QByteArray> paste(const char* target) {
        const xcb_atom_t property = atom("OTHER_APP_PASTE");
        {
            const std::lock_guard lock(m_mutex);
            m_pasted.reset();
            m_waiting = true;
        }
        xcb_convert_selection(c, window, clipboard, atom(target), property, XCB_CURRENT_TIME);
        xcb_flush(c);
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                const std::lock_guard lock(m_mutex);
                return !m_waiting;
            },
            2000))
            << target;
        const std::lock_guard lock(m_mutex);
        return m_pasted;
    }

    int requestsFor(const QByteArray& target) const {
        const std::lock_guard lock(m_mutex);
        return m_requests.count(target);
    }

private:
    void pump() {
        while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
            const bool stop = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                              reinterpret_cast<xcb_client_message_event_t*>(e)->type == m_stop;
            if (!stop) {
                handle(e);
            }
            std::free(e);
            if (stop) {
                return;
            }
        }
    }
    QByteArray name(xcb_atom_t a) {
        auto* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
        QByteArray n(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
        std::free(r);
        return n;
    }
    void handle(xcb_generic_event_t* e) {
        const int type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_NOTIFY) {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            std::optional<QByteArray> pasted;
            if (n->property != XCB_ATOM_NONE) {
                auto* r =
                    xcb_get_property_reply(c,
                                           xcb_get_property(c, 1, window, n->property,
                                                            XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                           nullptr);
                pasted = QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                                    xcb_get_property_value_length(r));
                std::free(r);
            }
            const std::lock_guard lock(m_mutex);
            m_pasted = pasted;
            m_waiting = false;
            return;
        }
        if (type != XCB_SELECTION_REQUEST) {
            return;
        }
        auto* req = reinterpret_cast<xcb_selection_request_event_t*>(e);
        const QByteArray target = name(req->target);
        Formats formats;
        {
            const std::lock_guard lock(m_mutex);
            m_requests.append(target);
            formats = m_formats;
        }
        if (!m_answers) {
            return;
        }
        xcb_atom_t property = req->property;
        if (req->target == targets) {
            QList<xcb_atom_t> list{targets};
            for (const auto& f : formats) {
                list.append(atom(f.first.constData()));
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, property, XCB_ATOM_ATOM,
                                32, uint32_t(list.size()), list.constData());
        } else {
            const auto it = std::find_if(formats.cbegin(), formats.cend(),
                                         [&](const auto& f) { return f.first == target; });
            if (it == formats.cend() || it->second.isNull()) {
                property = XCB_ATOM_NONE;
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, property, req->target,
                                    8, uint32_t(it->second.size()), it->second.constData());
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = req->time;
        notify.requestor = req->requestor;
        notify.selection = req->selection;
        notify.target = req->target;
        notify.property = property;
        xcb_send_event(c, 0, req->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c);
    }

public:
    xcb_connection_t* c;
    xcb_window_t window;
    xcb_atom_t clipboard;
    xcb_atom_t targets;

private:
    xcb_atom_t m_stop;
    mutable std::mutex m_mutex;
    Formats m_formats;
    const bool m_answers;
    QList<QByteArray> m_requests;
    std::optional<QByteArray> m_pasted;
    bool m_waiting = false;
    std::thread m_pump;
};

// Targets that describe the selection or act on it rather than hold its contents; DELETE would
// clear the owner's selection.
const QByteArrayList kMetaTargets{"TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "LENGTH"};

const QList<std::pair<QByteArray, QByteArray>> kEarlier{
    {"TIMESTAMP", "\x01\x02\x03\x04"},
    {"MULTIPLE", QByteArray()},
    {"SAVE_TARGETS", QByteArray()},
    {"DELETE", QByteArray()},
    {"LENGTH", "7"},
    {"UTF8_STRING", "earlier"},
    {"text/plain;charset=utf-8", "earlier"},
    {"text/html", "<b>earlier</b>"},
    {"image/png", QByteArray()},  // listed, but refused when asked for
};

template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> result = awaitWithin(std::move(task), 10000);
    EXPECT_TRUE(result.has_value()) << "still running after 10 s";
    return result.value_or(T());
}

struct Fixture {
    Fixture() {
        Prefs::registerDefaults();
        target.resize(300, 40);
        target.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&target));
        xdotool({"windowfocus", "--sync", QString::number(target.winId())});
        QTest::qWait(50);
    }

    // Qt claims the clipboard with the time of the last X event it saw, and the server ignores a
    // claim older than the owner's. A dictation's stop press always comes after the user's copy;
    // here a property change on the target's window brings the program's time past the copy.
    void catchUpWithTheServer() {
        struct Watch : QAbstractNativeEventFilter {
            xcb_window_t window = 0;
            bool seen = false;
            bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
                const auto* event = static_cast<const xcb_property_notify_event_t*>(message);
                seen = seen || ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                                event->window == window);
                return false;
            }
        } watch;
        watch.window = xcb_window_t(target.winId());
        QCoreApplication::instance()->installNativeEventFilter(&watch);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const char name[] = "TARVEL_TEST_TIME";
        auto* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, watch.window, atom->atom, XCB_ATOM_STRING, 8,
                            0, nullptr);
        std::free(atom);
        xcb_flush(c);
        EXPECT_TRUE(QTest::qWaitFor([&] { return watch.seen; }, 5000));
        QCoreApplication::instance()->removeNativeEventFilter(&watch);
        xcb_disconnect(c);
    }

    TestEnvironment env;
    QLineEdit target;
    SystemClipboard clipboard;
    X11KeySynthesizer keys;
    X11Trust trust;
    TextInserter inserter{clipboard, keys, trust};
};

TEST(Paste, SnapshotKeepsEveryDataTargetAndAsksForEachOnce) {
    Fixture f;
    OtherApp other(kEarlier);
    other.copy();
    f.catchUpWithTheServer();
    const Snapshot snapshot = await(f.clipboard.snapshot());
    EXPECT_EQ(snapshot, Snapshot({{"UTF8_STRING", "earlier"},
                                  {"text/plain;charset=utf-8", "earlier"},
                                  {"text/html", "<b>earlier</b>"}}));
    for (const QByteArray target : {"TARGETS", "UTF8_STRING", "text/html", "image/png"}) {
        EXPECT_EQ(other.requestsFor(target), 1) << target.constData();
    }
    for (const QByteArray& target : kMetaTargets) {
        EXPECT_EQ(other.requestsFor(target), 0) << target.constData();
    }

    f.clipboard.setText("ours");
    EXPECT_TRUE(
        await(f.clipboard.snapshot()).contains(ClipboardService::Format{"text/plain", "ours"}))
        << "the program's own contents";
}

TEST(Paste, TextOfAnOwnerWithOnlyX11TargetsComesBackForEveryReader) {
    // Classic X programs (terminals, editors, xclip) offer their text under these names only.
    const QString text = QStringLiteral("ORIGINAL \u00e9t\u00e9");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray latin1 = text.toLatin1();
    const struct {
        const char* name;
        OtherApp::Formats offered;
    } owners[] = {
        {"UTF8_STRING only", {{"UTF8_STRING", utf8}}},
        {"STRING only", {{"STRING", latin1}}},
        {"TEXT only, in UTF-8", {{"TEXT", utf8}}},
        {"TEXT only, in Latin-1", {{"TEXT", latin1}}},
        {"COMPOUND_TEXT only", {{"COMPOUND_TEXT", latin1}}},
        {"a terminal's four",
         {{"UTF8_STRING", utf8}, {"COMPOUND_TEXT", latin1}, {"STRING", latin1}, {"TEXT", latin1}}},
    };
    for (const auto& owner : owners) {
        SCOPED_TRACE(owner.name);
        Fixture f;
        OtherApp other(owner.offered);
        other.copy();
        f.catchUpWithTheServer();
        EXPECT_TRUE(await(f.inserter.insert("dictated")));
        EXPECT_EQ(f.target.text(), "dictated");
        ASSERT_FALSE(other.owns()) << "nothing was restored";
        EXPECT_EQ(other.paste("UTF8_STRING"), utf8);
        EXPECT_EQ(other.paste("text/plain;charset=utf-8"), utf8);
        EXPECT_EQ(other.paste("STRING"), latin1);
        EXPECT_EQ(other.paste("TEXT"), latin1);
        EXPECT_EQ(QApplication::clipboard()->text(), text);
        if (std::any_of(owner.offered.cbegin(), owner.offered.cend(),
                        [](const auto& f) { return f.first == "COMPOUND_TEXT"; })) {
            EXPECT_EQ(other.paste("COMPOUND_TEXT"), latin1) << "kept as the owner gave it";
        }
    }
}

TEST(Paste, AnOwnerThatDoesNotAnswerIsGivenUpWithoutBlocking) {
    // The second row: the program held the clipboard a moment ago and has not yet been told
    // that it lost it.
    for (const bool heldBefore : {false, true}) {
        SCOPED_TRACE(heldBefore ? "held by the program before" : "held elsewhere");
        Fixture f;
        if (heldBefore) {
            f.clipboard.setText("ours");
            QTest::qWait(50);
        }
        OtherApp silent(kEarlier, false);
        silent.copy();
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(await(f.clipboard.snapshot()).isEmpty());
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_GE(ticks, 5) << "the event loop stood still while waiting";
    }
}

TEST(Paste, LargeContentsArriveInPieces) {
    Fixture f;
    // Contents larger than one X request come in pieces; read them as another client would.
    QByteArray big(20 * 1024 * 1024 + 17, 'x');
    for (qsizetype i = 0; i < big.size(); i += 4096) {
        big[i] = char('a' + (i / 4096) % 26);
    }
    auto* data = new QMimeData;
    data->setData("application/x-tarvel-test", big);
    QApplication::clipboard()->setMimeData(data);
    const Snapshot snapshot = await(X11SelectionReader::read(std::chrono::milliseconds(2000)));
    const auto it = std::find_if(snapshot.cbegin(), snapshot.cend(), [](const auto& format) {
        return format.mimeType == "application/x-tarvel-test";
    });
    ASSERT_NE(it, snapshot.cend());
    EXPECT_EQ(it->data.size(), big.size());
    EXPECT_TRUE(it->data == big);
}

TEST(Paste, TextLandsInTheFocusedWindowAndTheEarlierContentsComeBack) {
    Fixture f;
    OtherApp other(kEarlier);
    other.copy();
    f.catchUpWithTheServer();
    ASSERT_TRUE(f.trust.isTrusted());

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(await(f.inserter.insert("dictated text")));
    EXPECT_GE(clock.elapsed(), 550);
    EXPECT_EQ(f.target.text(), "dictated text");
    EXPECT_FALSE(other.owns());
    EXPECT_TRUE(f.clipboard.ownsClipboard());
    EXPECT_EQ(other.paste("text/html"), QByteArray("<b>earlier</b>"));
    EXPECT_EQ(other.paste("UTF8_STRING"), QByteArray("earlier"))
        << "plain-text targets of older clients come back too";
}

TEST(Paste, ACopyElsewhereDuringTheWaitIsLeftAlone) {
    Fixture f;
    OtherApp other(kEarlier);
    other.copy();
    f.catchUpWithTheServer();
    // The copy lands right after the paste, while the inserter waits to restore.
    QObject::connect(&f.target, &QLineEdit::textChanged, [&other](const QString& text) {
        if (text == QLatin1String("dictated")) {
            other.copy({{"text/plain", "theirs"}});
        }
    });
    EXPECT_TRUE(await(f.inserter.insert("dictated")));
    EXPECT_EQ(f.target.text(), "dictated");
    EXPECT_TRUE(other.owns());
    EXPECT_EQ(other.requestsFor("text/plain"), 0) << "nothing was restored over it";

    const quint64 before = f.clipboard.changeCount();
    f.clipboard.setText("copied from the menu");
    EXPECT_EQ(f.clipboard.changeCount(), before + 1);
    EXPECT_TRUE(f.clipboard.ownsClipboard());
    EXPECT_FALSE(f.clipboard.isBeingRead());
    EXPECT_EQ(other.paste("UTF8_STRING"), QByteArray("copied from the menu"));
    EXPECT_TRUE(f.clipboard.isBeingRead()) << "a fetch by another client went unseen";
    QTest::qWait(SystemClipboard::kReadQuietMs + 50);
    EXPECT_FALSE(f.clipboard.isBeingRead());
    EXPECT_EQ(f.clipboard.changeCount(), before + 1) << "being read is no change";
}

TEST(Paste, HeldShiftAltOrSuperHoldsThePasteBack) {
    Fixture f;
    const struct {
        const char* key;
        bool holds;
    } keys[] = {{"shift", true}, {"alt", true}, {"super", true}, {"ctrl", false}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_FALSE(f.keys.pasteModifiersHeld());
        xdotool({"keydown", k.key});
        EXPECT_EQ(f.keys.pasteModifiersHeld(), k.holds);
        xdotool({"keyup", k.key});
    }
}

}  // namespace

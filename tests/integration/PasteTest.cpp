#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "TestEnvironment.h"
#include "engine/core/Prefs.h"
#include "engine/paste/TextInserter.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/clipboard/X11SelectionReader.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11Trust.h"

#include <xcb/xcb.h>

namespace {

using Snapshot = ClipboardService::Snapshot;

void xdotool(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << args.join(' ').toStdString();
}

// Another application on the clipboard: owns it with the given targets and answers requests
// (or stays silent), and can read the clipboard as any client would.
class OtherApp {
public:
    explicit OtherApp(QList<std::pair<QByteArray, QByteArray>> formats, bool answers = true)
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
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { pump(); });
    }
    ~OtherApp() {
        m_notifier.reset();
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
    void copy(QList<std::pair<QByteArray, QByteArray>> formats) {
        m_formats = std::move(formats);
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
        m_pasted.reset();
        m_waiting = true;
        xcb_convert_selection(c, window, clipboard, atom(target), property, XCB_CURRENT_TIME);
        xcb_flush(c);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_waiting; }, 2000)) << target;
        return m_pasted;
    }

    int requestsFor(const QByteArray& target) const { return m_requests.count(target); }

private:
    void pump() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            handle(e);
            std::free(e);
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
            if (n->property != XCB_ATOM_NONE) {
                auto* r =
                    xcb_get_property_reply(c,
                                           xcb_get_property(c, 1, window, n->property,
                                                            XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                           nullptr);
                m_pasted = QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                                      xcb_get_property_value_length(r));
                std::free(r);
            }
            m_waiting = false;
            return;
        }
        if (type != XCB_SELECTION_REQUEST) {
            return;
        }
        auto* req = reinterpret_cast<xcb_selection_request_event_t*>(e);
        const QByteArray target = name(req->target);
        m_requests.append(target);
        if (!m_answers) {
            return;
        }
        xcb_atom_t property = req->property;
        if (req->target == targets) {
            QList<xcb_atom_t> list{targets};
            for (const auto& f : m_formats) {
                list.append(atom(f.first.constData()));
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, property, XCB_ATOM_ATOM,
                                32, uint32_t(list.size()), list.constData());
        } else {
            const auto it = std::find_if(m_formats.cbegin(), m_formats.cend(),
                                         [&](const auto& f) { return f.first == target; });
            if (it == m_formats.cend() || it->second.isNull()) {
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
    QList<std::pair<QByteArray, QByteArray>> m_formats;
    bool m_answers;
    QList<QByteArray> m_requests;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<QByteArray> m_pasted;
    bool m_waiting = false;
};

const QList<std::pair<QByteArray, QByteArray>> kEarlier{
    {"TIMESTAMP", QByteArray()},
    {"UTF8_STRING", "earlier"},
    {"text/plain;charset=utf-8", "earlier"},
    {"text/html", "<b>earlier</b>"},
    {"image/png", QByteArray()},  // listed, but refused when asked for
};

template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> result;
    task.then([&](T value) { result = std::move(value); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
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

    TestEnvironment env;
    QLineEdit target;
    SystemClipboard clipboard;
    X11KeySynthesizer keys;
    X11Trust trust;
    TextInserter inserter{clipboard, keys, trust};
};

TEST(Paste, SnapshotKeepsMimeFormatsAndAsksForThemOnce) {
    Fixture f;
    OtherApp other(kEarlier);
    other.copy();
    const Snapshot snapshot = await(f.clipboard.snapshot());
    EXPECT_EQ(snapshot,
              Snapshot({{"text/plain;charset=utf-8", "earlier"}, {"text/html", "<b>earlier</b>"}}));
    EXPECT_EQ(other.requestsFor("TARGETS"), 1);
    EXPECT_EQ(other.requestsFor("UTF8_STRING"), 0);

    f.clipboard.setText("ours");
    EXPECT_TRUE(
        await(f.clipboard.snapshot()).contains(ClipboardService::Format{"text/plain", "ours"}))
        << "the program's own contents";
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
    QTimer::singleShot(300, [&] { other.copy({{"text/plain", "theirs"}}); });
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

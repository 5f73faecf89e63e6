#include "DesktopHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QProcessEnvironment>
#include <QThread>
#include <QtEndian>
#include <cmath>
#include <functional>

// X11 after Qt: its macros break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace e2e {

namespace {

QElapsedTimer& clock() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

Display* display() {
    static Display* connection = XOpenDisplay(nullptr);
    return connection;
}

unsigned keycode(const char* keysym) {
    return XKeysymToKeycode(display(), XStringToKeysym(keysym));
}

bool g_accessError = false;
int recordError(Display*, XErrorEvent* event) {
    if (event->error_code == BadAccess) {
        g_accessError = true;
    }
    return 0;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
           key == Qt::Key_Hyper_L || key == Qt::Key_Hyper_R || key == Qt::Key_AltGr;
}

}  // namespace

qint64 now() {
    return clock().elapsed();
}

Target::Target() {
    setWindowTitle(QStringLiteral("Dictation target"));
    resize(480, 240);
    move(200, 200);
}

unsigned long Target::xid() const {
    return winId();
}

bool Target::focus() {
    show();
    raise();
    activateWindow();
    setFocus();
    return waitFor([this] { return focusedWindow() == xid() && hasFocus(); }, 5000);
}

QList<Target::Key> Target::nonModifierPresses() const {
    QList<Key> keys;
    for (const Key& key : presses) {
        if (!isModifierKey(key.key)) {
            keys.append(key);
        }
    }
    return keys;
}

void Target::keyPressEvent(QKeyEvent* event) {
    presses.append({event->key(), event->modifiers(), now()});
    QPlainTextEdit::keyPressEvent(event);
}

void Target::focusOutEvent(QFocusEvent* event) {
    ++focusLosses;
    QPlainTextEdit::focusOutEvent(event);
}

void keyDown(const char* keysym) {
    XTestFakeKeyEvent(display(), keycode(keysym), True, CurrentTime);
    XFlush(display());
}

void keyUp(const char* keysym) {
    XTestFakeKeyEvent(display(), keycode(keysym), False, CurrentTime);
    XFlush(display());
}

void chord(const QStringList& keysyms) {
    for (const QString& key : keysyms) {
        keyDown(key.toLatin1().constData());
    }
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
        keyUp(it->toLatin1().constData());
    }
    // Returns once the server has dealt the keys out, even to a client that is not reading.
    XSync(display(), False);
}

unsigned long focusedWindow() {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display(), &window, &revert);
    return window;
}

bool windowVisible(const QString& title) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    // Keep serving our clipboard and windows while xdotool looks.
    waitFor([&] { return search.state() == QProcess::NotRunning; }, 5000);
    return search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0 &&
           !search.readAllStandardOutput().trimmed().isEmpty();
}

QByteArray trayIconPixels() {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--classname"),
                  QStringLiteral("dovrane-tarvel")});
    waitFor([&] { return search.state() == QProcess::NotRunning; }, 5000);
    Display* d = display();
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    QByteArray pixels;
    for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const Window window = id.trimmed().toULong(&ok);
        XWindowAttributes a;
        // The icon is the program's one small window the tray host has embedded and shows.
        if (!ok || !XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable ||
            a.width > 32 || a.height > 32) {
            continue;
        }
        if (XImage* image = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
            pixels = QByteArray(image->data, image->bytes_per_line * image->height);
            XDestroyImage(image);
            break;
        }
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return pixels;
}

bool superSpaceGrabbedElsewhere() {
    Display* d = display();
    XSync(d, False);
    auto* previous = XSetErrorHandler(recordError);
    g_accessError = false;
    const Window root = DefaultRootWindow(d);
    XGrabKey(d, keycode("space"), Mod4Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    const bool taken = g_accessError;
    if (!taken) {
        XUngrabKey(d, keycode("space"), Mod4Mask, root);
        XSync(d, False);
    }
    XSetErrorHandler(previous);
    return taken;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    const qint64 end = now() + timeoutMs;
    while (!cond()) {
        if (now() >= end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QStringList recordings(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("dovranetarvel-*.wav")}, QDir::Files);
}

double Wav::seconds() const {
    if (sampleRate <= 0 || channels <= 0 || bitsPerSample <= 0) {
        return 0;
    }
    return double(samples.size()) / (sampleRate * channels * (bitsPerSample / 8));
}

double Wav::peakWindowDb() const {
    if (bitsPerSample != 16 || channels != 1 || sampleRate <= 0) {
        return -160;
    }
    const int count = samples.size() / 2;
    const int window = sampleRate / 10;
    const auto* data = reinterpret_cast<const uchar*>(samples.constData());
    double best = 0;
    for (int start = 0; start + window <= count; start += window / 2) {
        double sum = 0;
        for (int i = start; i < start + window; ++i) {
            const double v = qFromLittleEndian<qint16>(data + 2 * i) / 32768.0;
            sum += v * v;
        }
        best = std::max(best, sum / window);
    }
    return best > 0 ? 10 * std::log10(best) : -160;
}

std::optional<Wav> parseWav(const QByteArray& bytes) {
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    Wav wav;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(data + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            if (qFromLittleEndian<quint16>(data + body) != 1) {
                return std::nullopt;  // not PCM
            }
            wav.channels = qFromLittleEndian<quint16>(data + body + 2);
            wav.sampleRate = int(qFromLittleEndian<quint32>(data + body + 4));
            wav.bitsPerSample = qFromLittleEndian<quint16>(data + body + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat || body + qsizetype(size) > bytes.size()) {
                return std::nullopt;
            }
            wav.samples = bytes.mid(body, size);
            return wav;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

QByteArray multipartFile(const QByteArray& body, const QByteArray& contentType) {
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0) {
        return {};
    }
    QByteArray boundary = contentType.mid(b + 9).trimmed();
    if (boundary.startsWith('"')) {
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    }
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = 0;
    while ((at = body.indexOf(delimiter, at)) >= 0) {
        at += delimiter.size();
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0) {
            break;
        }
        const QByteArray headers = body.mid(at, headersEnd - at);
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0) {
            break;
        }
        if (headers.contains("filename=")) {
            return body.mid(headersEnd + 4, next - headersEnd - 4);
        }
        at = next;
    }
    return {};
}

Program::Program(QString binary, QString tmpDir, QStringList extraEnv)
    : m_binary(std::move(binary)) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpDir);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& entry : extraEnv) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
}

Program::~Program() {
    stop();
}

bool Program::start() {
    m_process.start(m_binary, {});
    return m_process.waitForStarted(5000);
}

bool Program::waitUntilReady(int timeoutMs) {
    return waitFor(
        [this] { return m_process.state() == QProcess::Running && superSpaceGrabbedElsewhere(); },
        timeoutMs);
}

qint64 Program::pid() const {
    return m_process.processId();
}

QByteArray Program::output() {
    m_output += m_process.readAll();
    return m_output;
}

void Program::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool playIntoSink(const QString& wavPath, const QString& sink) {
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wavPath});
    if (!player.waitForStarted(5000)) {
        return false;
    }
    // Keep serving our own windows and clipboard while the sound plays.
    waitFor([&] { return player.state() == QProcess::NotRunning; }, 20000);
    return player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

bool keyGrabbedElsewhere(const char* keysym, unsigned modifiers) {
    Display* d = display();
    XSync(d, False);
    auto* previous = XSetErrorHandler(recordError);
    g_accessError = false;
    const Window root = DefaultRootWindow(d);
    XGrabKey(d, keycode(keysym), modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    const bool taken = g_accessError;
    if (!taken) {
        XUngrabKey(d, keycode(keysym), modifiers, root);
        XSync(d, False);
    }
    XSetErrorHandler(previous);
    return taken;
}

namespace {

// Runs a command to its end while our own windows and servers keep being served.
bool run(const QString& program, const QStringList& args, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
        return false;
    }
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 15000);
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QList<Window> windowsNamed(const QString& title) {
    QByteArray out;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
         QLatin1Char('^') + title + QLatin1Char('$')},
        &out);
    QList<Window> windows;
    for (const QByteArray& id : out.split('\n')) {
        bool ok = false;
        const Window window = id.trimmed().toULong(&ok);
        if (ok) {
            windows.append(window);
        }
    }
    return windows;
}

// The program's small windows that show: the tray icon (once embedded) and its menu when open.
QList<Window> programWindowsShowing(int* iconX = nullptr, int* iconY = nullptr) {
    QByteArray out;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
         QStringLiteral("dovrane-tarvel")},
        &out);
    Display* d = display();
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    QList<Window> windows;
    for (const QByteArray& id : out.split('\n')) {
        bool ok = false;
        const Window window = id.trimmed().toULong(&ok);
        XWindowAttributes a;
        if (!ok || !XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable) {
            continue;
        }
        windows.append(window);
        if (iconX && a.width <= 32 && a.height <= 32) {
            Window child = 0;
            XTranslateCoordinates(d, window, DefaultRootWindow(d), a.width / 2, a.height / 2, iconX,
                                  iconY, &child);
        }
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return windows;
}

}  // namespace

bool typeText(const QString& text) {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool focusWindowNamed(const QString& title) {
    const QList<Window> windows = windowsNamed(title);
    if (windows.isEmpty()) {
        return false;
    }
    const Window window = windows.first();
    Display* d = display();
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    return waitFor([window] { return focusedWindow() == window; }, 5000);
}

bool closeWindowNamed(const QString& title) {
    const QList<Window> windows = windowsNamed(title);
    if (windows.isEmpty()) {
        return false;
    }
    Display* d = display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windows.first();
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, windows.first(), False, NoEventMask, &event);
    XSync(d, False);
    return true;
}

bool openTrayMenu(int timeoutMs) {
    int x = -1;
    int y = -1;
    if (!waitFor([&] { return !programWindowsShowing(&x, &y).isEmpty() && x >= 0; }, timeoutMs)) {
        return false;
    }
    const qsizetype before = programWindowsShowing().size();
    // Two clicks close together in time and place are a double click, which opens no menu:
    // each click lands 14 pixels from the one before, still on the icon.
    static int side = 1;
    side = -side;
    Display* d = display();
    XTestFakeMotionEvent(d, -1, x + 7 * side, y, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XFlush(d);
    return waitFor([before] { return programWindowsShowing().size() > before; }, timeoutMs);
}

Atspi::Atspi(const QString& bridgeScript) {
    m_bridge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bridge.setWorkingDirectory(QFileInfo(bridgeScript).absolutePath());
    m_bridge.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), bridgeScript});
}

Atspi::~Atspi() {
    m_bridge.closeWriteChannel();
    if (!m_bridge.waitForFinished(3000)) {
        m_bridge.kill();
        m_bridge.waitForFinished(1000);
    }
}

bool Atspi::started() {
    return m_bridge.waitForStarted(5000);
}

QJsonObject Atspi::call(QJsonObject request, int timeoutMs) {
    m_bridge.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QJsonObject answer{{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QStringLiteral("no answer from the bridge")}};
    waitFor(
        [&] {
            m_pending += m_bridge.readAllStandardOutput();
            const qsizetype end = m_pending.indexOf('\n');
            if (end < 0) {
                return m_bridge.state() == QProcess::NotRunning;
            }
            answer = QJsonDocument::fromJson(m_pending.left(end)).object();
            m_pending.remove(0, end + 1);
            return true;
        },
        timeoutMs);
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        m_lastError = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)) +
                      QStringLiteral(": ") + answer.value(QStringLiteral("error")).toString();
    }
    return answer;
}

namespace {

QJsonObject node(const QString& op, const QString& window, const QString& role, const QString& key,
                 const QString& value) {
    QJsonObject request{{QStringLiteral("op"), op}, {key, value}};
    if (!window.isEmpty()) {
        request.insert(QStringLiteral("window"), window);
    }
    if (!role.isEmpty()) {
        request.insert(QStringLiteral("role"), role);
    }
    return request;
}

bool ok(const QJsonObject& answer) {
    return answer.value(QStringLiteral("ok")).toBool();
}

}  // namespace

bool Atspi::press(const QString& window, const QString& role, const QString& name) {
    return ok(call(node(QStringLiteral("press"), window, role, QStringLiteral("name"), name)));
}

bool Atspi::pressDescribed(const QString& window, const QString& role, const QString& name,
                           const QString& description) {
    QJsonObject request = node(QStringLiteral("press"), window, role, QStringLiteral("name"), name);
    request.insert(QStringLiteral("description"), description);
    return ok(call(request));
}

bool Atspi::find(const QString& window, const QString& role, const QString& name) {
    return ok(call(node(QStringLiteral("find"), window, role, QStringLiteral("name"), name)));
}

bool Atspi::findContaining(const QString& window, const QString& role, const QString& part) {
    return ok(call(node(QStringLiteral("find"), window, role, QStringLiteral("contains"), part)));
}

bool Atspi::gone(const QString& window, const QString& role, const QString& name) {
    return ok(call(node(QStringLiteral("gone"), window, role, QStringLiteral("name"), name)));
}

bool Atspi::goneContaining(const QString& window, const QString& role, const QString& part) {
    return ok(call(node(QStringLiteral("gone"), window, role, QStringLiteral("contains"), part)));
}

bool Atspi::setText(const QString& window, const QString& role, const QString& name,
                    const QString& text) {
    QJsonObject request =
        node(QStringLiteral("set_text"), window, role, QStringLiteral("name"), name);
    request.insert(QStringLiteral("text"), text);
    return ok(call(request));
}

bool Atspi::focus(const QString& window, const QString& role, const QString& name) {
    return ok(call(node(QStringLiteral("focus"), window, role, QStringLiteral("name"), name)));
}

std::optional<QString> Atspi::text(const QString& window, const QString& role,
                                   const QString& name) {
    const QJsonObject answer =
        call(node(QStringLiteral("text"), window, role, QStringLiteral("name"), name));
    if (!ok(answer)) {
        return std::nullopt;
    }
    return answer.value(QStringLiteral("text")).toString();
}

std::optional<bool> Atspi::enabled(const QString& window, const QString& role,
                                   const QString& name) {
    const QJsonObject answer =
        call(node(QStringLiteral("state"), window, role, QStringLiteral("name"), name));
    if (!ok(answer)) {
        return std::nullopt;
    }
    return answer.value(QStringLiteral("enabled")).toBool();
}

}  // namespace e2e

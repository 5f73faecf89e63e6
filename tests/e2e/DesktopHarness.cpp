#include "DesktopHarness.h"

#include <QCoreApplication>
#include <QDir>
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

}  // namespace e2e

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QPlainTextEdit>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// What the end-to-end checks and the latency benchmark share: a target window of their own, keys
// pressed through XTest, a look at the X server's windows and focus, the program as a child
// process, and the recorded WAV files. Runs inside the desktop that tests/e2e/desktop-env.sh made.
namespace e2e {

// Milliseconds on one monotonic clock shared by everything here.
qint64 now();

// A text field in a window of its own that logs every key it receives.
class Target : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        qint64 at;
    };

    Target();
    // Shows the window and gives it the keyboard focus; false when it does not get it.
    bool focus();
    // The X window id.
    unsigned long xid() const;

    QList<Key> presses;
    int focusLosses = 0;

    // Presses other than lone modifier keys (the user's own Super press reaches the focused
    // window on every desktop).
    QList<Key> nonModifierPresses() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// Keys through XTest, named by X keysym ("Super_L", "space", "Escape", "Shift_L").
void keyDown(const char* keysym);
void keyUp(const char* keysym);
// Presses the keys in order and releases them in reverse order; returns once the X server has
// delivered them.
void chord(const QStringList& keysyms);

// The window that has the keyboard focus.
unsigned long focusedWindow();
// Whether a viewable window with exactly this title exists.
bool windowVisible(const QString& title);
// What the program's tray icon shows, as the X server holds it; empty while no tray host has
// embedded the icon.
QByteArray trayIconPixels();
// Whether another client holds the passive grab of Super+Space (probed by trying it ourselves).
bool superSpaceGrabbedElsewhere();

// Runs the event loop until cond holds or timeoutMs passed.
bool waitFor(const std::function<bool()>& cond, int timeoutMs);

// The recording files "dovranetarvel-*.wav" in a folder.
QStringList recordings(const QString& folder);

struct Wav {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    QByteArray samples;  // the data chunk
    // Loudest 100 ms window, in dB of full scale (-160 for silence).
    double peakWindowDb() const;
    double seconds() const;
};
std::optional<Wav> parseWav(const QByteArray& bytes);
// The file part of a multipart body (the bytes between its headers and the next boundary).
QByteArray multipartFile(const QByteArray& body, const QByteArray& contentType);

// The program under test.
class Program {
public:
    // Environment: the caller's, plus TMPDIR and the extra variables.
    Program(QString binary, QString tmpDir, QStringList extraEnv);
    ~Program();
    bool start();
    // Until the program holds the shortcut.
    bool waitUntilReady(int timeoutMs = 15000);
    qint64 pid() const;
    QByteArray output();  // what it wrote to stdout and stderr so far
    void stop();
    QProcess& process() { return m_process; }

private:
    QString m_binary;
    QProcess m_process;
    QByteArray m_output;
};

// Plays a WAV file into the sound server's sink and waits until it has been played.
bool playIntoSink(const QString& wavPath, const QString& sink);

// Whether another client holds the passive grab of a key with these core modifier bits (Mod4 is
// Super, Mod1 Alt, Control 4), probed by trying it ourselves.
bool keyGrabbedElsewhere(const char* keysym, unsigned modifiers);
// Types a text through XTest, key by key, into the focused window.
bool typeText(const QString& text);
// Gives the keyboard focus to the viewable window with exactly this title.
bool focusWindowNamed(const QString& title);
// Asks the window with exactly this title to close, as a window manager's close button does
// (WM_DELETE_WINDOW).
bool closeWindowNamed(const QString& title);
// Opens the program's tray menu with a right click on its icon and waits until it shows.
bool openTrayMenu(int timeoutMs = 10000);

// The program's windows over AT-SPI, through tests/e2e/atspi_bridge.py (the program must run
// with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a bus where an AT-SPI bus runs). A node is named
// by its role ("push button", "label", "text", ...) and its accessible name; a window by its
// title. Every call waits, up to the bridge's deadline, for the node to show.
class Atspi {
public:
    explicit Atspi(const QString& bridgeScript);
    ~Atspi();
    bool started();

    // The answer of one request ({"ok": false, "error": ...} on a miss or a time-out).
    QJsonObject call(QJsonObject request, int timeoutMs = 20000);
    bool press(const QString& window, const QString& role, const QString& name);
    // The one of the nodes of that name whose accessible description is `description`.
    bool pressDescribed(const QString& window, const QString& role, const QString& name,
                        const QString& description);
    bool find(const QString& window, const QString& role, const QString& name);
    bool findContaining(const QString& window, const QString& role, const QString& part);
    bool gone(const QString& window, const QString& role, const QString& name);
    bool goneContaining(const QString& window, const QString& role, const QString& part);
    bool setText(const QString& window, const QString& role, const QString& name,
                 const QString& text);
    bool focus(const QString& window, const QString& role, const QString& name);
    // The text of a field (its content) or of a label (its name); none when not found.
    std::optional<QString> text(const QString& window, const QString& role, const QString& name);
    std::optional<bool> enabled(const QString& window, const QString& role, const QString& name);
    // The last failed answer's error.
    QString lastError() const { return m_lastError; }
    void clearLastError() { m_lastError.clear(); }

private:
    QProcess m_bridge;
    QByteArray m_pending;
    QString m_lastError;
};

}  // namespace e2e

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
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
// Presses the keys in order and releases them in reverse order.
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

}  // namespace e2e

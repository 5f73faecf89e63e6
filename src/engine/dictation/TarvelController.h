#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/dictation/ports/TarvelState.h"

class AudioRecorderPort;
class HistoryStore;
class HotkeyMonitorFactory;
class HotkeyMonitorPort;
class LabsAnswerPort;
class MicrophoneAuthorization;
class OverlayPort;
class SoundPlayer;
class TextInserterPort;
class TranscriptionPort;
struct HotkeySpec;

// Runs a dictation from the shortcut press to the paste: records, transcribes, cleans up,
// answers (Labs), stores the record and pastes, and publishes what the menu and windows show.
// Lives on the main thread; every task it starts runs there too.
class TarvelController : public QObject {
    Q_OBJECT
    Q_PROPERTY(TarvelState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString lastTranscript READ lastTranscript NOTIFY lastTranscriptChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)
    Q_PROPERTY(bool hotkeyActive READ hotkeyActive NOTIFY hotkeyActiveChanged)
public:
    // What the controller drives; none may be null, and all must outlive the controller.
    struct Dependencies {
        AudioRecorderPort* recorder = nullptr;
        OverlayPort* overlay = nullptr;
        TextInserterPort* inserter = nullptr;
        TranscriptionPort* transcriber = nullptr;
        LabsAnswerPort* labs = nullptr;
        MicrophoneAuthorization* microphone = nullptr;
        SoundPlayer* sounds = nullptr;
        HotkeyMonitorFactory* hotkeys = nullptr;
        HistoryStore* history = nullptr;
    };
    // Clocks and delays; tests shorten or drive them.
    struct Timing {
        std::chrono::milliseconds meterInterval{50};
        std::chrono::milliseconds recordingLimit{570'000};
        // Monotonic time for the recording's duration and the request timings, wall-clock time
        // for the record's date; Clock::shared() when none.
        Clock* clock = nullptr;
    };
    using CaptureCallback = std::function<void(const QString&)>;

    static constexpr double kMinimumDuration = 0.4;    // seconds; a take must last longer
    static constexpr qint64 kMinimumFileSize = 16000;  // bytes; a file must be larger
    static constexpr int kHistoryShown = 50;

    explicit TarvelController(const Dependencies& dependencies, QObject* parent = nullptr);
    TarvelController(const Dependencies& dependencies, Timing timing, QObject* parent = nullptr);
    ~TarvelController() override;

    // The process-wide controller, installed by the composition root.
    static TarvelController& shared();
    static void setShared(TarvelController* controller);

    TarvelState state() const { return m_state; }
    QString lastTranscript() const { return m_lastTranscript; }
    // Texts of the newest records of the history store, newest first.
    QStringList history() const { return m_history; }
    bool hotkeyActive() const { return m_hotkeyActive; }
    // The last failure message or warning note; none after a clean dictation.
    std::optional<QString> lastError() const { return m_lastError; }
    // The live shortcut monitor, or null.
    HotkeyMonitorPort* hotkey() const { return m_hotkey.get(); }
    // While true the shortcut is released and every key passes (the shortcut recorder is
    // capturing). Kept here, not only on the monitor, so that a monitor made meanwhile (a retried
    // start(), updateHotkey()) is suspended too.
    void setHotkeySuspended(bool suspended);

    // Installs the global shortcut unless a monitor already exists.
    void start();

    // The inputs. Each changes the state at once, unless a change is under way (the input came
    // from a nested event loop inside it); then it waits for that change's end and is judged by
    // the state it finds.
    //
    // The shortcut and the menu's toggle: records when idle, finishes the take while recording,
    // nothing while processing.
    void toggle();
    // Checks the microphone and starts a recording; only when idle.
    void beginRecording();
    // Stops the recording and starts the pipeline; only while recording.
    void finishRecording(bool limitReached);
    // Throws the running recording away; only while recording.
    void cancelRecording();
    // Stores the new shortcut and re-arms the monitor, keeping Escape for a running recording.
    void updateHotkey(const HotkeySpec& spec);
    // Drops the monitor: the permission for it was withdrawn, or its shortcut was lost.
    void hotkeyPermissionLost();
    // Routes the next transcript to the callback instead of the history and the paste; records
    // at once. Ignored unless idle.
    void captureNextTranscript(CaptureCallback callback);
    // Shows that the hosted service rejected the stored session.
    void reportSignedOut();

signals:
    void stateChanged(TarvelState state);
    void lastTranscriptChanged(const QString& text);
    void historyChanged(const QStringList& history);
    void hotkeyActiveChanged(bool active);
    void lastErrorChanged();

private:
    class Change;
    // Inputs kept while one change runs; beyond this (presses piling up through a long freeze)
    // they are dropped.
    static constexpr std::size_t kMaxWaitingInputs = 16;

    void handleInput(std::function<void()> input);
    void startTake();
    void stopTake(bool limitReached);
    void discardTake();
    // The pipeline after a take, one stage per step. Each stage that awaits checks `self` after
    // it; runPipeline holds the one failure path and the take's file.
    struct Draft;
    static QCoro::Task<> runPipeline(QPointer<TarvelController> self, QString file, double duration,
                                     qint64 size);
    static QCoro::Task<Draft> transcribeTake(QPointer<TarvelController> self, QString file);
    static QCoro::Task<Draft> cleanUpText(QPointer<TarvelController> self, Draft draft);
    static QCoro::Task<Draft> answerText(QPointer<TarvelController> self, Draft draft);
    static QCoro::Task<> pasteText(QPointer<TarvelController> self, QString text);
    void deliverCapture(const Draft& draft);
    void storeRecord(const Draft& draft, double duration, qint64 size);
    void showResult(const std::optional<QString>& note);

    void fail(const QString& message);
    void startMetering();
    void stopMetering();
    void meterTick();
    void startRecordingLimit();
    void stopRecordingLimit();
    void playSound(const QString& name);
    void setState(TarvelState state);
    void setLastError(const std::optional<QString>& message);
    void setLastTranscript(const QString& text);
    void setHotkeyActive(bool active);
    void updateHistory();
    void setInterceptEscape(bool on);
    Clock& clock() const;
    std::chrono::nanoseconds monotonicNow() const;
    qint64 elapsedMilliseconds(std::chrono::nanoseconds since) const;
    QDateTime now() const;

    Dependencies m_deps;
    Timing m_timing;
    TarvelState m_state = TarvelState::idle;
    QString m_lastTranscript;
    QStringList m_history;
    bool m_hotkeyActive = false;
    bool m_hotkeySuspended = false;
    std::optional<QString> m_lastError;
    std::unique_ptr<HotkeyMonitorPort> m_hotkey;
    std::optional<std::chrono::nanoseconds> m_recordingStart;
    QTimer m_meterTimer;
    QTimer m_limitTimer;
    std::optional<CaptureCallback> m_pendingCapture;
    bool m_changing = false;
    std::deque<std::function<void()>> m_waitingInputs;
};

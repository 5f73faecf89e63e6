#include "engine/dictation/TarvelController.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>
#include <cmath>
#include <exception>

#include "engine/core/Clock.h"
#include "engine/core/HotkeySpec.h"
#include "engine/core/LabsProvider.h"
#include "engine/core/Logging.h"
#include "engine/core/Prefs.h"
#include "engine/core/Provider.h"
#include "engine/core/Settings.h"
#include "engine/core/TarvelError.h"
#include "engine/core/Text.h"
#include "engine/dictation/ports/AudioRecorderPort.h"
#include "engine/dictation/ports/HotkeyMonitorFactory.h"
#include "engine/dictation/ports/HotkeyMonitorPort.h"
#include "engine/dictation/ports/LabsAnswerPort.h"
#include "engine/dictation/ports/MicrophoneAuthorization.h"
#include "engine/dictation/ports/OverlayPort.h"
#include "engine/dictation/ports/SoundPlayer.h"
#include "engine/dictation/ports/TextInserterPort.h"
#include "engine/dictation/ports/TranscriptionPort.h"
#include "engine/history/Dictation.h"
#include "engine/history/HistoryStore.h"

namespace {

TarvelController* g_installed = nullptr;

const char* stateName(TarvelState state) {
    switch (state) {
        case TarvelState::idle:
            return "idle";
        case TarvelState::recording:
            return "recording";
        case TarvelState::processing:
            return "processing";
    }
    return "?";
}

const QString kMicrophoneDenied =
    QStringLiteral("No microphone found. Check your desktop's sound settings.");
const QString kNotPasted = QStringLiteral("Copied to clipboard. Press Ctrl+V to paste it.");
const QString kLimitReached = QStringLiteral("Recording limit reached, transcribing");
const QString kAnswering = QStringLiteral("Answering\u2026");

constexpr double kNoteSeconds = 3.5;
constexpr double kResultSeconds = 0.9;
constexpr int kBriefLength = 90;

// Deletes the take's file however the pipeline ends, even when its frame is torn down early.
class AudioFileGuard {
public:
    explicit AudioFileGuard(QString path) : m_path(std::move(path)) {}
    ~AudioFileGuard() { QFile::remove(m_path); }
    AudioFileGuard(const AudioFileGuard&) = delete;
    AudioFileGuard& operator=(const AudioFileGuard&) = delete;

private:
    QString m_path;
};

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorMessage(e);
    } catch (...) {
        // Nothing to read a message from; an empty failure would show an empty overlay.
        return QStringLiteral("Unknown error");
    }
}

// What a step whose failure the dictation survives gave: its value, or what it threw.
template <typename T>
struct Settled {
    T value{};
    std::exception_ptr error;
};

// Starts the step and awaits it; a throw while starting counts as its failure too.
template <typename T, typename Start>
QCoro::Task<Settled<T>> settle(Start start) {
    Settled<T> settled;
    try {
        auto task = start();
        settled.value = co_await task;
    } catch (...) {
        settled.error = std::current_exception();
    }
    co_return settled;
}

// The short form of an error for a note: one line, at most 90 characters (grapheme clusters).
QString brief(const QString& description) {
    QString text = description;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    if (text.isEmpty()) {
        return QStringLiteral("unknown error");
    }
    if (Text::graphemeCount(text) <= kBriefLength) {
        return text;
    }
    // White space only, without line breaks, goes before the ellipsis.
    return Text::trimmedOf(Text::leadingGraphemes(text, kBriefLength - 1),
                           Text::Blank::spaceSeparatorsAndTab) +
           QStringLiteral("\u2026");
}

}  // namespace

// Marks a change of state under way. The recorder, the sound player and the clipboard may run a
// nested event loop, which delivers whatever input was queued: such input waits (handleInput) and
// runs when the outermost change ends, in the order it came.
class TarvelController::Change {
public:
    explicit Change(TarvelController& controller)
        : m_controller(controller), m_outermost(!controller.m_changing) {
        controller.m_changing = true;
    }
    ~Change() {
        if (!m_outermost) {
            return;
        }
        std::deque<std::function<void()>>& waiting = m_controller.m_waitingInputs;
        while (!waiting.empty()) {
            const std::function<void()> input = std::move(waiting.front());
            waiting.pop_front();
            input();
        }
        m_controller.m_changing = false;
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    TarvelController& m_controller;
    bool m_outermost;
};

TarvelController::TarvelController(const Dependencies& dependencies, QObject* parent)
    : TarvelController(dependencies, Timing(), parent) {}

TarvelController::TarvelController(const Dependencies& dependencies, Timing timing, QObject* parent)
    : QObject(parent), m_deps(dependencies), m_timing(std::move(timing)) {
    Q_ASSERT(m_deps.recorder && m_deps.overlay && m_deps.inserter && m_deps.transcriber &&
             m_deps.labs && m_deps.microphone && m_deps.sounds && m_deps.hotkeys && m_deps.history);
    m_meterTimer.setInterval(m_timing.meterInterval);
    connect(&m_meterTimer, &QTimer::timeout, this, &TarvelController::meterTick);
    // A coarse timer may fire seconds late at this length.
    m_limitTimer.setTimerType(Qt::PreciseTimer);
    m_limitTimer.setSingleShot(true);
    m_limitTimer.setInterval(m_timing.recordingLimit);
    connect(&m_limitTimer, &QTimer::timeout, this, [this] { finishRecording(true); });
    connect(m_deps.history, &HistoryStore::recordsChanged, this, &TarvelController::updateHistory);
    updateHistory();
}

TarvelController::~TarvelController() {
    if (g_installed == this) {
        g_installed = nullptr;
    }
}

TarvelController& TarvelController::shared() {
    if (!g_installed) {
        qFatal("TarvelController::shared() used before the application installed it");
    }
    return *g_installed;
}

void TarvelController::setShared(TarvelController* controller) {
    g_installed = controller;
}

Clock& TarvelController::clock() const {
    return m_timing.clock ? *m_timing.clock : Clock::shared();
}

std::chrono::nanoseconds TarvelController::monotonicNow() const {
    return clock().monotonicNow();
}

qint64 TarvelController::elapsedMilliseconds(std::chrono::nanoseconds since) const {
    const double ms = double((monotonicNow() - since).count()) / 1e6;
    return qint64(std::llround(ms));
}

QDateTime TarvelController::now() const {
    return clock().now();
}

void TarvelController::start() {
    if (m_hotkey) {
        return;
    }
    const HotkeySpec spec = Prefs::hotkey(Settings::shared());
    // The monitor posts its callbacks: they run from the event loop, where a change may start.
    QPointer<TarvelController> self(this);
    auto onTrigger = [self] {
        if (self) {
            self->toggle();
        }
    };
    auto onCancel = [self] {
        if (self) {
            self->cancelRecording();
        }
    };
    std::unique_ptr<HotkeyMonitorPort> monitor =
        m_deps.hotkeys->build(spec, std::move(onTrigger), std::move(onCancel));
    if (monitor) {
        // A monitor made again during a recording (its shortcut was lost) keeps Escape for it.
        monitor->setInterceptEscape(m_state == TarvelState::recording);
        monitor->setSuspended(m_hotkeySuspended);
    }
    if (monitor && monitor->start()) {
        m_hotkey = std::move(monitor);
        setHotkeyActive(true);
    } else {
        setHotkeyActive(false);
    }
}

void TarvelController::handleInput(std::function<void()> input) {
    if (m_changing) {
        if (m_waitingInputs.size() < kMaxWaitingInputs) {
            m_waitingInputs.push_back(std::move(input));
        } else {
            qCDebug(lcController, "input dropped: too many waiting");
        }
        return;
    }
    const Change change(*this);
    input();
}

void TarvelController::toggle() {
    handleInput([this] {
        switch (m_state) {
            case TarvelState::idle:
                startTake();
                break;
            case TarvelState::recording:
                stopTake(false);
                break;
            case TarvelState::processing:
                break;
        }
    });
}

void TarvelController::beginRecording() {
    handleInput([this] {
        if (m_state == TarvelState::idle) {
            startTake();
        }
    });
}

void TarvelController::finishRecording(bool limitReached) {
    handleInput([this, limitReached] {
        if (m_state == TarvelState::recording) {
            stopTake(limitReached);
        }
    });
}

void TarvelController::cancelRecording() {
    handleInput([this] {
        if (m_state == TarvelState::recording) {
            discardTake();
        }
    });
}

void TarvelController::captureNextTranscript(CaptureCallback callback) {
    handleInput([this, callback = std::move(callback)] {
        if (m_state == TarvelState::idle) {
            m_pendingCapture = callback;
            startTake();
        }
    });
}

void TarvelController::startTake() {
    if (!m_deps.microphone->isAuthorized()) {
        m_deps.microphone->requestAccess();
        fail(kMicrophoneDenied);
        return;
    }
    try {
        m_deps.recorder->start();
    } catch (const TarvelError& error) {
        fail(error.message());
        return;
    } catch (const std::exception& error) {
        fail(QStringLiteral("Couldn't start recording: ") + errorMessage(error));
        return;
    } catch (...) {
        fail(QStringLiteral("Couldn't start recording: unknown error"));
        return;
    }
    m_recordingStart = monotonicNow();
    setState(TarvelState::recording);
    setInterceptEscape(true);
    m_deps.overlay->show(TarvelState::recording, std::nullopt, OverlayTone::success);
    startMetering();
    startRecordingLimit();
    m_deps.transcriber->warmUp();
    playSound(QStringLiteral("Pop"));
}

void TarvelController::stopTake(bool limitReached) {
    // Measured on the monotonic clock: a wall-clock change during the take must not shorten it.
    const std::chrono::nanoseconds end = monotonicNow();
    const std::chrono::nanoseconds begin = m_recordingStart ? *m_recordingStart : monotonicNow();
    const double duration = double((end - begin).count()) / 1e9;

    m_recordingStart.reset();
    setInterceptEscape(false);
    stopMetering();
    stopRecordingLimit();

    const std::optional<QString> file = m_deps.recorder->stop();
    if (!file || duration <= kMinimumDuration) {
        // A take that delivers no text also ends a Labs capture: left armed, it would swallow
        // the user's next ordinary dictation, maybe much later and in another application.
        m_pendingCapture.reset();
    }
    if (!file) {
        setState(TarvelState::idle);
        m_deps.overlay->hide(0);
        return;
    }
    if (duration <= kMinimumDuration) {
        setState(TarvelState::idle);
        m_deps.overlay->hide(0);
        QFile::remove(*file);
        return;
    }
    const QFileInfo info(*file);
    if (!info.isFile() || info.size() <= kMinimumFileSize) {
        QFile::remove(*file);
        fail(TarvelError::nothingHeard().message());
        return;
    }
    const qint64 size = info.size();

    setState(TarvelState::processing);
    if (limitReached) {
        m_deps.overlay->show(TarvelState::idle, kLimitReached, OverlayTone::warning);
    } else {
        m_deps.overlay->show(TarvelState::processing, std::nullopt, OverlayTone::success);
    }
    playSound(QStringLiteral("Tink"));
    // Not kept: the pipeline finishes on its own and nothing cancels it.
    auto pipeline = runPipeline(QPointer<TarvelController>(this), *file, duration, size);
    Q_UNUSED(pipeline);
}

// What the pipeline has made of a take so far, handed from one stage to the next.
struct TarvelController::Draft {
    QString raw;   // the transcript, trimmed
    QString text;  // what is stored and pasted
    qint64 transcribeMs = 0;
    std::optional<qint64> cleanupMs;
    std::optional<QString> chatModel;
    // A step that failed without ending the dictation; shown instead of the plain result.
    std::optional<QString> note;
};

QCoro::Task<> TarvelController::runPipeline(QPointer<TarvelController> self, QString file,
                                            double duration, qint64 size) {
    AudioFileGuard guard(file);
    try {
        const Draft transcribed = co_await transcribeTake(self, file);
        if (!self) {
            co_return;
        }
        const Draft cleaned = co_await cleanUpText(self, transcribed);
        if (!self) {
            co_return;
        }
        // A capture for the Labs page takes the text and ends the dictation.
        if (self->m_pendingCapture) {
            self->deliverCapture(cleaned);
            co_return;
        }
        const Draft answered = co_await answerText(self, cleaned);
        if (!self) {
            co_return;
        }
        self->storeRecord(answered, duration, size);
        self->showResult(answered.note);
        co_await pasteText(self, answered.text);
    } catch (...) {
        // The transcription's failures and anything unexpected: the loop comes back to idle.
        if (self) {
            self->fail(describe(std::current_exception()));
        }
    }
}

// Throws what the transcription threw, or "nothing heard" for a blank transcript.
QCoro::Task<TarvelController::Draft> TarvelController::transcribeTake(
    QPointer<TarvelController> self, QString file) {
    const std::chrono::nanoseconds start = self->monotonicNow();
    auto task = self->m_deps.transcriber->transcribe(file);
    const QString transcript = co_await task;
    Draft draft;
    if (!self) {
        co_return draft;
    }
    draft.raw = transcript.trimmed();
    draft.transcribeMs = self->elapsedMilliseconds(start);
    if (draft.raw.isEmpty()) {
        throw TarvelError::nothingHeard();
    }
    draft.text = draft.raw;
    co_return draft;
}

// A failed cleanup leaves the raw transcript and a note.
QCoro::Task<TarvelController::Draft> TarvelController::cleanUpText(QPointer<TarvelController> self,
                                                                   Draft draft) {
    if (!Settings::shared().boolean(PrefsKey::cleanupEnabled)) {
        co_return draft;
    }
    const qint64 rawWords = Dictation::wordCountOf(draft.raw);
    const std::chrono::nanoseconds begin = self->monotonicNow();
    auto start = [transcriber = self->m_deps.transcriber, raw = draft.raw] {
        return transcriber->cleanup(raw);
    };
    const Settled<QString> cleaned = co_await settle<QString>(start);
    if (!self) {
        co_return draft;
    }
    if (cleaned.error) {
        draft.note = QStringLiteral("Pasted raw transcript. Cleanup failed: ") +
                     brief(describe(cleaned.error));
        co_return draft;
    }
    const QString result = cleaned.value.trimmed();
    draft.text = result.isEmpty() ? draft.raw : result;
    // Shorter texts come back from the cleanup client without a model call.
    if (rawWords >= 4) {
        draft.cleanupMs = self->elapsedMilliseconds(begin);
        if (Prefs::provider() != Provider::dovraneTarvel) {
            draft.chatModel = Prefs::chatModel();
        }
    }
    co_return draft;
}

// Answer mode on the hosted service replaces the text by the answer; a failure keeps the text
// and adds a note.
QCoro::Task<TarvelController::Draft> TarvelController::answerText(QPointer<TarvelController> self,
                                                                  Draft draft) {
    const Dependencies deps = self->m_deps;
    if (!(Prefs::provider() == Provider::dovraneTarvel && deps.labs->answerModeEnabled())) {
        co_return draft;
    }
    deps.overlay->show(TarvelState::idle, kAnswering, OverlayTone::warning);
    const LabsProvider labsProvider = deps.labs->answerProvider();
    const QString language = Settings::shared().string(PrefsKey::language);
    auto start = [labs = deps.labs, text = draft.text, labsProvider, language] {
        return labs->answer(text, labsProvider, LabsMode::answer,
                            language.isEmpty() ? std::nullopt : std::optional<QString>(language),
                            std::nullopt);
    };
    const Settled<QString> answer = co_await settle<QString>(start);
    if (!self) {
        co_return draft;
    }
    if (answer.error) {
        draft.note = QStringLiteral("Pasted transcript. Answer mode failed: ") +
                     brief(describe(answer.error));
    } else {
        draft.text = answer.value;
    }
    co_return draft;
}

// Pastes the text; where that is impossible it stays on the clipboard with a notice.
QCoro::Task<> TarvelController::pasteText(QPointer<TarvelController> self, QString text) {
    const Dependencies deps = self->m_deps;
    auto start = [inserter = deps.inserter, text] { return inserter->insert(text); };
    const Settled<bool> pasted = co_await settle<bool>(start);
    if (!self) {
        co_return;
    }
    const Change change(*self);
    if (pasted.error || !pasted.value) {
        self->setLastError(kNotPasted);
        deps.overlay->show(TarvelState::idle, kNotPasted, OverlayTone::warning);
        deps.overlay->hide(kNoteSeconds);
    }
    self->setState(TarvelState::idle);
}

void TarvelController::deliverCapture(const Draft& draft) {
    const Change change(*this);
    const CaptureCallback callback = std::move(*m_pendingCapture);
    m_pendingCapture.reset();
    setLastTranscript(draft.text);
    showResult(draft.note);
    setState(TarvelState::idle);
    callback(draft.text);
}

void TarvelController::storeRecord(const Draft& draft, double duration, qint64 size) {
    setLastTranscript(draft.text);
    const Provider provider = Prefs::provider();
    Dictation record;
    record.id = QUuid::createUuid();
    record.date = now();
    record.durationSeconds = duration;
    record.wordCount = Dictation::wordCountOf(draft.text);
    record.text = draft.text;
    if (draft.text != draft.raw) {
        record.rawText = draft.raw;
    }
    record.transcribeMs = draft.transcribeMs;
    record.cleanupMs = draft.cleanupMs;
    record.audioBytes = size;
    record.providerRaw = rawValue(provider);
    if (provider != Provider::dovraneTarvel) {
        record.transcriptionModel = Prefs::transcriptionModel();
    }
    record.chatModel = draft.chatModel;
    m_deps.history->append(record);
}

void TarvelController::showResult(const std::optional<QString>& note) {
    setLastError(note);
    m_deps.overlay->show(TarvelState::idle, note,
                         note ? OverlayTone::warning : OverlayTone::success);
    m_deps.overlay->hide(note ? kNoteSeconds : kResultSeconds);
}

void TarvelController::discardTake() {
    m_pendingCapture.reset();
    const std::optional<QString> file = m_deps.recorder->stop();
    setInterceptEscape(false);
    stopMetering();
    stopRecordingLimit();
    m_recordingStart.reset();
    setState(TarvelState::idle);
    if (file) {
        QFile::remove(*file);
    }
    m_deps.overlay->hide(0);
    playSound(QStringLiteral("Funk"));
}

void TarvelController::fail(const QString& message) {
    const Change change(*this);
    setLastError(message);
    setState(TarvelState::idle);
    m_pendingCapture.reset();
    setInterceptEscape(false);
    stopMetering();
    stopRecordingLimit();
    m_deps.overlay->show(TarvelState::idle, message, OverlayTone::failure);
    m_deps.overlay->hide(kNoteSeconds);
    playSound(QStringLiteral("Basso"));
}

void TarvelController::updateHotkey(const HotkeySpec& spec) {
    // An input too: the new monitor's Escape follows the state, which a change may be moving.
    handleInput([this, spec] {
        Settings::shared().setValue(PrefsKey::hotkeySpec, spec.jsonString());
        const bool recording = m_state == TarvelState::recording;
        if (m_hotkey) {
            m_hotkey->stop();
            m_hotkey.reset();
        }
        setHotkeyActive(false);
        start();
        if (m_hotkey) {
            m_hotkey->setInterceptEscape(recording);
        }
    });
}

void TarvelController::setHotkeySuspended(bool suspended) {
    m_hotkeySuspended = suspended;
    if (m_hotkey) {
        m_hotkey->setSuspended(suspended);
        // While the keys were released another program may have grabbed the shortcut: the
        // monitor is then dead, and the next check builds a new one once the other lets go.
        if (!suspended && !m_hotkey->holdsShortcut()) {
            hotkeyPermissionLost();
        }
    }
}

void TarvelController::hotkeyPermissionLost() {
    if (m_hotkey) {
        m_hotkey->stop();
        m_hotkey.reset();
    }
    setHotkeyActive(false);
}

void TarvelController::reportSignedOut() {
    const QString signedOut = TarvelError::signedOutMessage();
    setLastError(signedOut);
    if (m_state != TarvelState::recording) {
        m_deps.overlay->show(TarvelState::idle, signedOut, OverlayTone::failure);
        m_deps.overlay->hide(kNoteSeconds);
    }
}

void TarvelController::startMetering() {
    m_meterTimer.stop();
    m_deps.overlay->resetLevels();
    m_meterTimer.start();
}

void TarvelController::stopMetering() {
    m_meterTimer.stop();
    m_deps.overlay->resetLevels();
}

void TarvelController::meterTick() {
    if (m_state != TarvelState::recording) {
        m_meterTimer.stop();
        return;
    }
    double level = 0;
    if (m_deps.recorder->isRecording()) {
        m_deps.recorder->updateMeters();
        const double decibels = m_deps.recorder->averagePower(0);
        if (std::isfinite(decibels)) {
            level = std::clamp((decibels + 50.0) / 50.0, 0.0, 1.0);
        }
    }
    m_deps.overlay->push(level);
}

void TarvelController::startRecordingLimit() {
    m_limitTimer.stop();
    m_limitTimer.start();
}

void TarvelController::stopRecordingLimit() {
    m_limitTimer.stop();
}

void TarvelController::playSound(const QString& name) {
    if (Settings::shared().boolean(PrefsKey::soundsEnabled)) {
        m_deps.sounds->play(name);
    }
}

void TarvelController::setState(TarvelState state) {
    if (m_state != state) {
        qCDebug(lcController, "state %s -> %s", stateName(m_state), stateName(state));
        m_state = state;
        emit stateChanged(state);
    }
}

void TarvelController::setLastError(const std::optional<QString>& message) {
    if (m_lastError != message) {
        m_lastError = message;
        emit lastErrorChanged();
    }
}

void TarvelController::setLastTranscript(const QString& text) {
    if (m_lastTranscript != text) {
        m_lastTranscript = text;
        emit lastTranscriptChanged(text);
    }
}

void TarvelController::setHotkeyActive(bool active) {
    if (m_hotkeyActive != active) {
        m_hotkeyActive = active;
        emit hotkeyActiveChanged(active);
    }
}

void TarvelController::setInterceptEscape(bool on) {
    if (m_hotkey) {
        m_hotkey->setInterceptEscape(on);
    }
}

void TarvelController::updateHistory() {
    QStringList texts;
    const QList<Dictation>& records = m_deps.history->records();
    const qsizetype shown = std::min<qsizetype>(records.size(), kHistoryShown);
    texts.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        texts.append(records.at(i).text);
    }
    if (texts != m_history) {
        m_history = texts;
        emit historyChanged(m_history);
    }
}

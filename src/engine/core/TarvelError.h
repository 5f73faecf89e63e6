#pragma once

#include <QString>
#include <exception>
#include <string>

// The error of the dictation path. Its message is ready to show; the text of noAPIKey names the
// back end chosen at the moment it is read.
class TarvelError : public std::exception {
public:
    enum class Kind { api, noAPIKey, nothingHeard, noInputDevice, recorderFailed, lowDiskSpace };

    static TarvelError api(const QString& message) { return TarvelError(Kind::api, message); }
    static TarvelError noAPIKey() { return TarvelError(Kind::noAPIKey); }
    static TarvelError nothingHeard() { return TarvelError(Kind::nothingHeard); }
    static TarvelError noInputDevice() { return TarvelError(Kind::noInputDevice); }
    static TarvelError recorderFailed() { return TarvelError(Kind::recorderFailed); }
    static TarvelError lowDiskSpace() { return TarvelError(Kind::lowDiskSpace); }

    // The hosted service without a session: "Sign in under Settings to start dictating".
    static QString signInPrompt();
    // After the hosted service rejected the session the program held.
    static QString signedOutMessage();

    Kind kind() const { return m_kind; }
    // The user-readable message.
    QString message() const;
    const char* what() const noexcept override;

private:
    explicit TarvelError(Kind kind, QString apiMessage = {})
        : m_kind(kind), m_apiMessage(std::move(apiMessage)) {}

    Kind m_kind;
    QString m_apiMessage;
    mutable std::string m_what;
};

// An error of the platform (transport, time-out, file, JSON) whose message passes through as it is.
class PlatformError : public std::exception {
public:
    explicit PlatformError(const QString& message)
        : m_message(message), m_what(message.toStdString()) {}
    QString message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// The message to show for any error caught on the dictation path.
QString errorMessage(const std::exception& error);

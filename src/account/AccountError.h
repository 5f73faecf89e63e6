#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

// The error of every account and Labs request. Its message is a finished sentence to show as is.
class AccountError : public std::exception {
public:
    AccountError(std::optional<QString> code, QString message,
                 std::optional<int> retryAfterSeconds = std::nullopt);

    // The server's code trimmed and lower-cased, or "network", "bad_response", "unauthorized".
    const std::optional<QString>& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // Only on rate-limit errors whose reply carried a usable Retry-After.
    const std::optional<int>& retryAfterSeconds() const { return m_retryAfterSeconds; }

    bool isRateLimited() const;

    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const AccountError& a, const AccountError& b) {
        return a.m_code == b.m_code && a.m_message == b.m_message &&
               a.m_retryAfterSeconds == b.m_retryAfterSeconds;
    }

private:
    std::optional<QString> m_code;
    QString m_message;
    std::optional<int> m_retryAfterSeconds;
    std::string m_what;
};

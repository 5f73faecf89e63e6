#include "account/AccountError.h"

AccountError::AccountError(std::optional<QString> code, QString message,
                           std::optional<int> retryAfterSeconds)
    : m_code(std::move(code)),
      m_message(std::move(message)),
      m_retryAfterSeconds(retryAfterSeconds),
      m_what(m_message.toStdString()) {}

bool AccountError::isRateLimited() const {
    return m_code == QStringLiteral("rate_limited") ||
           m_code == QStringLiteral("upstream_rate_limited");
}

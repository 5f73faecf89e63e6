#pragma once

#include <ostream>
#include <string>

#include "account/AccountError.h"

// Readable failure output for the account tests.
inline void PrintTo(const AccountError& error, std::ostream* os) {
    *os << "AccountError(" << (error.code() ? error.code()->toStdString() : "-") << ", \""
        << error.message().toStdString() << "\", "
        << (error.retryAfterSeconds() ? std::to_string(*error.retryAfterSeconds()) : "-") << ")";
}

#pragma once

#include <QString>
#include <optional>

// The stored hosted-service session token.
class AccountSessionStore {
public:
    // The token trimmed of white space and line breaks; none when absent, unreadable or empty.
    static std::optional<QString> token();

    AccountSessionStore() = delete;
};

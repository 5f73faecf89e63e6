#pragma once

#include <QString>
#include <optional>

// What the keyring says about a back end's stored credential, read without a prompt.
struct CredentialState {
    // A session token, or a non-empty key, was read.
    bool stored = false;
    // Set when the keyring could not be read ("Couldn't read the keyring: …"): the credential
    // may well be there, so nobody is asked to add one. A locked keyring is not such a failure:
    // a read without a prompt may not unlock it, and what it holds reads as absent.
    std::optional<QString> readFailure;

    bool operator==(const CredentialState&) const = default;
};

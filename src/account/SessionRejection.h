#pragma once

#include <QString>
#include <functional>

// What happens when the hosted service rejects a session token. Only the session a request
// carried is signed out: a request still under way from before a sign-out and a new sign-in
// must not throw away the new session.
class SessionRejection {
public:
    // When the stored token equals tokenSent: deletes the stored session, signs the shared
    // AccountStatus out and calls the signed-out reporter, in this order. Returns whether it did.
    static bool signOutIfCurrent(const QString& tokenSent);
    // Whether a session is stored and its token is tokenSent (both trimmed).
    static bool isCurrent(const QString& tokenSent);

    // Called after a sign-out by rejection (the controller's report). None: nothing is reported.
    static void setSignedOutReporter(std::function<void()> reporter);

    // "Signed out. Sign in again in Settings."
    static QString signedOutMessage();

    SessionRejection() = delete;
};

#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "account/AccountApi.h"
#include "account/AccountError.h"

// One request to the account service, answered by the test. Answering resumes the waiting
// request at once, so the model's reaction is visible right after the call.
struct Call {
    QString op;
    QStringList args;
    bool settled = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void succeed() {
        settled = true;
        if (waiter) {
            std::exchange(waiter, {}).resume();
        }
    }
    void fail(std::exception_ptr e) {
        error = std::move(e);
        succeed();
    }
    void fail(const AccountError& e) { fail(std::make_exception_ptr(e)); }

    struct Answered {
        Call* call;
        bool await_ready() const { return call->settled; }
        void await_suspend(std::coroutine_handle<> handle) { call->waiter = handle; }
        void await_resume() const {}
    };
};

// Calls of the ops in `held` wait for the test; the others succeed at once.
class FakeAccountApi final : public AccountApi {
public:
    std::vector<std::shared_ptr<Call>> calls;
    QSet<QString> held;
    AccountSession session{QStringLiteral("new-token"), QStringLiteral("ann@example.com"),
                           QStringLiteral("trial"), 20, std::nullopt};
    QList<DeviceSession> devices;

    // The calls of one op, in order.
    std::vector<std::shared_ptr<Call>> of(const QString& op) const {
        std::vector<std::shared_ptr<Call>> found;
        for (const auto& call : calls) {
            if (call->op == op) {
                found.push_back(call);
            }
        }
        return found;
    }
    std::shared_ptr<Call> last(const QString& op) const {
        const auto found = of(op);
        return found.empty() ? nullptr : found.back();
    }

    QCoro::Task<int> requestCode(QString email, QString device) override {
        const auto call = record(QStringLiteral("requestCode"), {email, device});
        co_await settle(call);
        co_return 600;
    }
    QCoro::Task<AccountSession> verify(QString email, QString code, QString device) override {
        const auto call = record(QStringLiteral("verify"), {email, code, device});
        const AccountSession reply = session;
        co_await settle(call);
        co_return reply;
    }
    QCoro::Task<AccountInfo> me(QString token) override {
        const auto call = record(QStringLiteral("me"), {token});
        co_await settle(call);
        co_return AccountInfo{};
    }
    QCoro::Task<> logout(QString token) override {
        const auto call = record(QStringLiteral("logout"), {token});
        co_await settle(call);
    }
    QCoro::Task<QList<DeviceSession>> sessions(QString token) override {
        const auto call = record(QStringLiteral("sessions"), {token});
        const QList<DeviceSession> reply = devices;
        co_await settle(call);
        co_return reply;
    }
    QCoro::Task<> revokeSession(QString token, QString id) override {
        const auto call = record(QStringLiteral("revokeSession"), {token, id});
        co_await settle(call);
    }

private:
    std::shared_ptr<Call> record(const QString& op, const QStringList& args) {
        auto call = std::make_shared<Call>();
        call->op = op;
        call->args = args;
        call->settled = !held.contains(op);
        calls.push_back(call);
        return call;
    }
    static QCoro::Task<> settle(std::shared_ptr<Call> call) {
        co_await Call::Answered{call.get()};
        if (call->error) {
            std::rethrow_exception(call->error);
        }
    }
};

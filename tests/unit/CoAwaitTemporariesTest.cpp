#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "Settle.h"

// The one miscompilation of coroutines this code base works around (CONTRIBUTING.md): g++ 12
// destroys an object that a conditional operator (?:) makes inside a full-expression holding a
// co_await twice. Its members are plain numbers here, so the extra destruction only counts.
namespace {

int made = 0;
int destroyed = 0;

struct Counted {
    explicit Counted(int v) : value(v) { ++made; }
    Counted(const Counted& other) : value(other.value) { ++made; }
    ~Counted() { ++destroyed; }
    int value;
};

QCoro::Task<int> valueOf(Counted counted) {
    co_return counted.value;
}

QCoro::Task<int> plus(int a, int b) {
    co_return a + b;
}

int valueOfRef(const Counted& counted) {
    return counted.value;
}

bool yes = true;

// The failing form: ?: makes a Counted in a statement that holds co_await.
QCoro::Task<int> conditionalInAwaitedCall() {
    co_return co_await valueOf(yes ? Counted(1) : Counted(2));
}
QCoro::Task<int> conditionalBesideAwait() {
    const int sum = co_await plus(1, 0) + valueOfRef(yes ? Counted(1) : Counted(2));
    co_return sum;
}

// What the code does instead: the ?: in a statement of its own.
QCoro::Task<int> conditionalFirst() {
    const Counted chosen = yes ? Counted(1) : Counted(2);
    co_return co_await valueOf(chosen);
}
// Temporaries without ?: are destroyed once, also inside co_await and try.
QCoro::Task<int> plainTemporaries() {
    try {
        co_return co_await valueOf(Counted(1)) + co_await plus(valueOfRef(Counted(2)), 0);
    } catch (...) {
        co_return -1;
    }
}

struct Balance {
    int value;
    int extraDestructions;
};

Balance run(QCoro::Task<int> (*coroutine)()) {
    made = destroyed = 0;
    const Settled<int> result = settle(coroutine());
    return {result.value.value_or(-1), destroyed - made};
}

}  // namespace

TEST(CoAwaitTemporaries, ConditionalTemporaryInACoAwaitStatementIsDestroyedTwiceByGcc12) {
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
    // When this starts failing the compiler no longer has the fault: drop the rule.
    const int expected = 1;
#else
    const int expected = 0;
#endif
    const struct {
        QCoro::Task<int> (*coroutine)();
        int value;
    } cases[] = {{conditionalInAwaitedCall, 1}, {conditionalBesideAwait, 2}};
    for (const auto& c : cases) {
        const Balance balance = run(c.coroutine);
        EXPECT_EQ(balance.value, c.value);
        EXPECT_EQ(balance.extraDestructions, expected);
    }
}

TEST(CoAwaitTemporaries, OtherTemporariesAreDestroyedOnce) {
    const struct {
        QCoro::Task<int> (*coroutine)();
        int value;
    } cases[] = {{conditionalFirst, 1}, {plainTemporaries, 3}};
    for (const auto& c : cases) {
        const Balance balance = run(c.coroutine);
        EXPECT_EQ(balance.value, c.value);
        EXPECT_EQ(balance.extraDestructions, 0);
    }
}

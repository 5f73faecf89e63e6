// Checked with --max 6 by check_function_size_test.py.
// clang-format off: the line counts are what is checked.

namespace {

// Seven lines: one too many.
int tooLong(int x) {
    x += 1;
    x += 2;
    x += 3;
    x += 4;
    return x;
}

// Six lines: at the limit.
int atLimit(int x) {
    x += 1;
    x += 2;
    x += 3;
    return x;
}

}  // namespace

// function-size: table, one row per fixed case
const char* markedTable(int i) {
    switch (i) {
        case 0: return "zero";
        case 1: return "one";
        case 2: return "two";
    }
    return "";
}

// function-size: table,
int markedWithoutReason(int i) {
    int r = 0;
    r += i;
    r += i;
    r += i;
    return r;
}

// Braces in text and comments are not code: "{" '{' /* } */
int quoted() {
    const char* a = "}}}{";
    const char* b = R"(}})";
    return a[0] + b[0] + '}';
}

Sample::Sample(int v)
    : m_v{v},
      m_w(v) {
    m_v += 1;
    m_v += 2;
    m_v += 3;
}

int withLambda() {
    auto f = [](int x) {
        return x + 1;
    };
    int y = f(1);
    y = f(y);
    return y;
}

class Inline {
public:
    int inlined() const {
        int a = 0;
        a += 1;
        a += 2;
        a += 3;
        return a;
    }
};

// SPDX-License-Identifier: MIT
// The expression evaluator: numbers, "+", "-", "*" and "/" with the usual
// precedence, parentheses, and names whose values come from the calling
// thread's hook. One left-to-right pass over the text; every parenthesised
// group is a nesting level of its own, and the first error ends the pass.
#include "internal.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// Groups nest at most this deep. A "(" beyond it is an error, so that no
// text, however hostile, can exhaust the stack.
constexpr int kMaxDepth = 256;

constexpr bool is_operator(char c) noexcept
{
    return c == '+' || c == '-' || c == '*' || c == '/';
}

// The value of a numeric operand (digits, points and spaces only): leading
// spaces skipped, then the longest part of the form digits, point, digits;
// 0 when there is none. Independent of the C locale's decimal point.
double number_value(const char *p, const char *end) noexcept
{
    while (p < end && *p == ' ')
        ++p;
    double value = 0;
    const auto [last, error] = std::from_chars(p, end, value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Only a whole part of some 300 digits overflows; anything else out of
        // range is a fraction below the smallest double.
        const char *point = std::find(p, last, '.');
        const bool whole = std::any_of(p, point, [](char c) { return c != '0'; });
        return whole ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return error == std::errc{} ? value : 0.0;
}

// Where the operand that starts at start ends (the first character not part
// of it), and whether it is numeric. Parentheses after a name belong to the
// name, up to the one that closes them.
char *operand_end(char *start, bool &numeric) noexcept
{
    numeric = true;
    int open = 0;
    for (char *p = start;; ++p) {
        const char c = *p;
        if (c == '\0')
            return p;
        if (c == '(') {
            if (numeric)
                return p;
            ++open;
        } else if (c == ')') {
            if (open == 0)
                return p;
            if (--open == 0)
                return p + 1;
        } else if (is_operator(c)) {
            if (open == 0)
                return p;
        } else if (c != ' ' && c != '.' && (c < '0' || c > '9')) {
            numeric = false;
        }
    }
}

// One evaluation of one text. The cursor and the depth are shared by all
// nesting levels; the error position and the hook live in the thread's block.
class Evaluation {
public:
    Evaluation(char *text, tw::ThreadBlock &block) noexcept : cursor_(text), block_(block) {}

    double run() { return level(); }

private:
    enum class State {
        operand, // an operand is expected
        value,   // a value is in hand
        sum,     // a "+" or "-" waits while products bind
    };

    bool failed() const noexcept { return block_.eval_error != nullptr; }
    // Records the first error of the evaluation; later ones are its echoes.
    void fail(char *at) noexcept
    {
        if (!failed())
            block_.eval_error = at;
    }

    double level();
    double group(char *open);
    double operand(char *start);
    double name_value(char *start, char *stop);

    char *cursor_;
    int depth_ = 0;
    tw::ThreadBlock &block_;
};

// Runs a nesting level from the cursor until the ")" that closes it or the end
// of the text, and leaves the cursor there.
double Evaluation::level()
{
    State state = State::operand;
    bool negative = false;
    char pending = 0; // the operator that waits for its right operand
    double a = 0;     // the level's running value
    double b = 0;     // the right operand of a waiting "+" or "-"

    for (;;) {
        if (failed())
            return 0;
        char *const at = cursor_;
        const char c = *at;
        if (c == ' ') {
            ++cursor_;
            continue;
        }
        if (c == ')' && --depth_ < 0) {
            fail(at);
            continue;
        }

        switch (state) {
        case State::operand:
            if (c == '\0' || c == ')')
                return 0;
            if (c == '*' || c == '/') {
                fail(at);
            } else if (c == '-') {
                negative = true;
            } else if (c != '+') {
                a = c == '(' ? group(at) : operand(at);
                if (negative)
                    a = -a;
                state = State::value;
                pending = 0;
            }
            break;

        case State::value:
            if (c == '\0' || c == ')')
                return a;
            if (is_operator(c)) {
                pending = c;
            } else if (pending == 0) {
                fail(at);
            } else {
                const double right = c == '(' ? group(at) : operand(at);
                if (pending == '*') {
                    a *= right;
                    pending = 0;
                } else if (pending == '/') {
                    if (right == 0)
                        fail(at);
                    else
                        a /= right;
                    pending = 0;
                } else {
                    b = right;
                    state = State::sum;
                }
            }
            break;

        case State::sum:
            if (c == '\0' || c == ')' || c == '+' || c == '-') {
                a = pending == '+' ? a + b : a - b;
                if (c == '\0' || c == ')')
                    return a;
                pending = c;
                state = State::value;
            } else if (c == '*') {
                b *= operand(at + 1);
            } else if (c == '/') {
                const double divisor = operand(at + 1);
                if (divisor == 0)
                    fail(at + 1);
                else
                    b /= divisor;
            } else {
                fail(at);
            }
            break;
        }

        if (*cursor_ != '\0')
            ++cursor_;
    }
}

// The value of the group that opens at open; the cursor ends on its ")".
double Evaluation::group(char *open)
{
    cursor_ = open;
    if (++depth_ > kMaxDepth) {
        fail(open);
        return 0;
    }
    cursor_ = open + 1;
    return level();
}

// Reads the number, name or group that starts at start and leaves the cursor
// on its last character.
double Evaluation::operand(char *start)
{
    if (*start == '(')
        return group(start);
    bool numeric = true;
    char *const stop = operand_end(start, numeric);
    const double value = numeric ? number_value(start, stop) : name_value(start, stop);
    cursor_ = stop - 1;
    return value;
}

// Asks the thread's hook for the value of the name in [start, stop). The hook
// sees the name as a NUL-terminated text of its own and rejects it by clearing
// its first character; the caller's text is restored either way. A hook
// written in C++ may throw: that rejects the name too, and the text is
// restored all the same.
double Evaluation::name_value(char *start, char *stop)
{
    const tw_eval_hook hook = block_.eval_hook;
    if (hook == nullptr) {
        fail(start);
        return 0;
    }
    const char first = *start;
    const char behind = *stop;
    *stop = '\0';
    double value = 0;
    bool rejected = true;
    try {
        value = hook(start);
        rejected = *start == '\0';
    } catch (...) {
    }
    *start = first;
    *stop = behind;
    if (rejected) {
        fail(start);
        return 0;
    }
    return value;
}

} // namespace

extern "C" {

TW_API tw_eval_hook TW_CALL x_SetEvalFunc(tw_eval_hook hook)
{
    tw::ThreadBlock &block = tw::thread_block();
    const tw_eval_hook previous = block.eval_hook;
    block.eval_hook = hook;
    return previous;
}

TW_API double TW_CALL x_Eval(char *text)
{
    return tw::guarded(0.0, [text] {
        tw::ThreadBlock &block = tw::thread_block();
        block.eval_error = nullptr;
        const double value = Evaluation(text, block).run();
        return block.eval_error == nullptr ? value : 0.0;
    });
}

TW_API char *TW_CALL x_EvalErrPos(void)
{
    return tw::thread_block().eval_error;
}

} // extern "C"

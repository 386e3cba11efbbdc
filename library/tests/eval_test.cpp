// SPDX-License-Identifier: MIT
// The expression evaluator: values, error positions, the per-thread hook and
// the nesting bound, and random expressions against C++ double arithmetic.
#include "toolwell.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The names the test hook knows; any other name is rejected.
const std::map<std::string, double> kNames = {
    {"x", 0.1}, {"rate", 1.0 / 3.0}, {"max(1,2)", 2}, {"f(1+2)", 3}, {" y", 7}, {"x y", 8}};

// Names passed to the hook, in the order they arrive. It is per thread so the threaded test cannot
// mix lists; WithHook clears it.
thread_local std::vector<std::string> seen_names;

// Records every name. For an unknown name it clears the first byte, which the evaluator treats as
// a rejection (the error table puts "1+nope" at offset 2), so the returned 99 is never used.
double TW_CALL table_hook(char *name)
{
    seen_names.emplace_back(name);
    const auto it = kNames.find(name);
    if (it == kNames.end()) {
        name[0] = '\0';
        return 99; // ignored
    }
    return it->second;
}

// Sets a hook for the test's lifetime and removes it afterwards.
class WithHook {
public:
    // x_SetEvalFunc returns the hook it replaces; the destructor puts that one back.
    explicit WithHook(tw_eval_hook hook) : previous_(x_SetEvalFunc(hook)) { seen_names.clear(); }
    ~WithHook() { x_SetEvalFunc(previous_); }

private:
    tw_eval_hook previous_;
};

// Evaluates a copy of text and checks that the copy comes back unchanged.
struct Outcome {
    double value;
    long error_at; // offset of the error position, -1 for none
};

// x_Eval takes a writable char *, so the text is copied into a zero-terminated buffer. Hooks may
// write into names inside it, and the check afterwards requires the evaluator to undo that. The
// error pointer becomes an offset from the buffer start, e.g. 2 for "1/0".
Outcome evaluate(const std::string &text)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const double value = x_Eval(buffer.data());
    const char *error = x_EvalErrPos();
    EXPECT_EQ(std::string(buffer.data()), text) << "the text was not restored";
    return {value, error ? static_cast<long>(error - buffer.data()) : -1};
}

// One row of the tables below: the value, or the offset of the error (whose
// evaluation gives 0).
struct EvalCase {
    // error_at defaults to -1, meaning no error.
    const char *name;
    std::string text;
    double value;
    long error_at = -1;
    friend void PrintTo(const EvalCase &c, std::ostream *os) { *os << c.name; }
};

// Row builders; error rows expect the value 0.
EvalCase ok(const char *name, std::string text, double value) { return {name, std::move(text), value}; }
EvalCase error(const char *name, std::string text, long at) { return {name, std::move(text), 0, at}; }

std::string case_name(const testing::TestParamInfo<EvalCase> &info) { return info.param.name; }

class EvalTable : public testing::TestWithParam<EvalCase> {};

TEST_P(EvalTable, ValueAndErrorPosition)
{
    const WithHook hook(table_hook);
    const Outcome got = evaluate(GetParam().text);
    EXPECT_EQ(got.value, GetParam().value);
    EXPECT_EQ(got.error_at, GetParam().error_at);
}

// Worked rows: "2(3+(4" style unclosed groups close at the end, so "2*(3+(4" is 2*(3+4) = 14. A
// blank ends a number, and what follows is dropped: "1 2" is 1 and "1+2 3" is 3. A name may
// contain blanks, so "x y/2" reads the name "x y" (8) and gives 4. "2*-4" is -2 because the later
// operator replaces the earlier one, giving 2-4.
INSTANTIATE_TEST_SUITE_P(
    Values, EvalTable,
    testing::Values(
        ok("precedence", "1+2*3", 7), ok("minus_left_to_right", "1-2-3", -4),
        ok("divide_left_to_right", "8/2/2", 2), ok("products_inside_sums", "1-2*3-4", -9),
        ok("group_after_times_in_sum", "2+3*(4+5)+1", 30),
        ok("group_after_divide_in_sum", "1+6/(1+1)+1", 5),
        ok("negated_group", "-(2+3)", -5), ok("leading_minus", "-5+2", -3),
        ok("minus_binds_to_first_factor", "-2*3+1", -5),
        ok("sign_inside_group", "2*(-3)", -6), ok("plus_sign", "+4", 4),
        ok("empty", "", 0), ok("blanks_only", "   ", 0), ok("empty_group", "()", 0),
        ok("unclosed_group", "(1+2", 3), ok("unclosed_nested", "2*(3+(4", 14),
        ok("trailing_times", "2*", 2), ok("trailing_plus", "1+", 1),
        ok("trailing_plus_after_sum", "1+2+", 3),
        ok("two_points", "1.5.7", 1.5), ok("space_inside_number", "1 2", 1),
        ok("space_inside_number_in_sum", "1+2 3", 3), ok("point_first", ".25", 0.25),
        ok("lone_point", ".", 0), ok("spaces_around", " 1 + 2 * 3 ", 7),
        ok("space_before_number_after_times", "1+2* 3", 7),
        ok("long_fraction", "0.1000000000000000055511151231257827", 0.1),
        ok("whole_part_beyond_double", std::string(400, '9'), HUGE_VAL),
        ok("fraction_below_double", "0." + std::string(400, '0') + "1", 0),
        // Two operators in a row and operators at the end behave as follows:
        ok("later_operator_replaces", "2*-4", -2), ok("several_leading_signs", "--5", -5),
        ok("empty_operand_after_times_in_sum", "1+2*", 1),
        ok("empty_operand_then_minus", "1+2*-3", -2),
        // Names reach the hook whole.
        ok("name", "x*3", 0.1 * 3), ok("name_in_sum", "1+rate*3", 1 + (1.0 / 3.0) * 3),
        ok("name_with_arguments", "f(1+2)*2", 6), ok("call_with_comma", "max(1,2)+1", 3),
        ok("space_before_name_after_times_in_sum", "1+2* y", 15),
        ok("space_inside_name", "x y/2", 4)),
    case_name);

// Offsets point at the offending character: the ')' of "1)" at 1, the divisor '0' of "1/0" at 2
// and of "1+1/0" at 4. In "1/0+)" only the first error, at 2, is reported.
INSTANTIATE_TEST_SUITE_P(
    Errors, EvalTable,
    testing::Values(
        error("unmatched_close", "1)", 1), error("unmatched_close_after_group", "(1))", 3),
        error("unmatched_close_first", ")", 0), error("unmatched_after_empty_group", "())", 2),
        error("times_first", "*2", 0), error("divide_first_in_group", "1+(/2)", 3),
        error("operand_after_group", "(1+2)3", 5), error("group_after_number", "2(3)", 1),
        error("name_after_group", "(1)x", 3),
        error("divide_by_zero", "1/0", 2), error("divide_by_zero_group", "7/(1-1)", 2),
        error("divide_by_zero_in_sum", "1+1/0", 4), error("divide_by_zero_group_in_sum", "1+2/(1-1)", 4),
        error("divide_by_empty_in_sum", "1+2/", 4), error("divide_by_blank_in_sum", "1+2/ ", 4),
        error("group_where_operator_expected_in_sum", "1+2(3)", 3),
        error("rejected_name", "1+nope", 2), error("rejected_name_in_group", "2*(1+nope)", 5),
        error("rejected_name_after_times_in_sum", "1+2*nope", 4),
        error("name_after_divide_with_space_rejected", "1+2/ nope", 4),
        error("first_error_wins", "1/0+)", 2)),
    case_name);

// With no hook, numbers still evaluate. The first name, "abc" at offset 4, is the error, and the
// value is 0.
TEST(Eval, NumbersNeedNoHookAndTheFirstNameWithoutHookIsAnError)
{
    const tw_eval_hook previous = x_SetEvalFunc(nullptr);
    EXPECT_EQ(evaluate("2*(3+4)").value, 14);
    EXPECT_EQ(evaluate("2*(3+4)").error_at, -1);
    const Outcome got = evaluate("1+2*abc+def");
    EXPECT_EQ(got.value, 0);
    EXPECT_EQ(got.error_at, 4);
    x_SetEvalFunc(previous);
}

// The error position belongs to the latest evaluation; a successful one resets it to null.
TEST(Eval, ErrorPositionIsClearedByTheNextEvaluation)
{
    char bad[] = "1/0";
    x_Eval(bad);
    EXPECT_EQ(x_EvalErrPos(), bad + 2);
    char good[] = "1";
    x_Eval(good);
    EXPECT_EQ(x_EvalErrPos(), nullptr);
}

// Names reach the hook whole, with parentheses, arguments and commas, in left-to-right order.
TEST(Eval, HookSeesEachNameAsItsOwnText)
{
    const WithHook hook(table_hook);
    EXPECT_EQ(evaluate("f(1+2) - max(1,2)*x").value, 3 - 2 * 0.1);
    EXPECT_EQ(seen_names, (std::vector<std::string>{"f(1+2)", "max(1,2)", "x"}));
}

// Each call returns the hook set just before it: first table_hook, then null.
TEST(Eval, SetEvalFuncReturnsThePreviousHook)
{
    const tw_eval_hook outer = x_SetEvalFunc(table_hook);
    EXPECT_EQ(x_SetEvalFunc(nullptr), table_hook);
    EXPECT_EQ(x_SetEvalFunc(outer), nullptr);
}

// A hook that evaluates a name's argument list: "twice(...)" is twice the value.
double TW_CALL nesting_hook(char *name)
{
    // name + 5 points at the '(' after "twice", so the nested x_Eval reads a parenthesised group:
    // "twice(3)" evaluates "(3)" to 3 and returns 6. Any other name is rejected by clearing its
    // first byte.
    if (std::strncmp(name, "twice(", 6) != 0) {
        name[0] = '\0';
        return 0;
    }
    return 2 * x_Eval(name + 5);
}

// 1 + 2*(2 + 2*3) = 17 through two nested evaluations. For "twice(4/0)" the inner error points
// into the outer buffer, at the '0' on offset 10, because the hook was handed a pointer into it.
// The outer result is 0 and the text is restored.
TEST(Eval, HookMayEvaluateAndItsErrorEndsTheOuterEvaluation)
{
    const WithHook hook(nesting_hook);
    EXPECT_EQ(evaluate("1+twice(2+twice(3))").value, 1 + 2 * (2 + 2 * 3));
    EXPECT_EQ(x_EvalErrPos(), nullptr);

    char text[] = "1+twice(4/0)*2";
    EXPECT_EQ(x_Eval(text), 0);
    EXPECT_EQ(x_EvalErrPos(), text + 10); // inside the nested text: the "0"
    EXPECT_STREQ(text, "1+twice(4/0)*2");
}

// A hook in C++ that throws for every name, some after clearing its first
// character.
double TW_CALL throwing_hook(char *name)
{
    // The table below shows that every throw counts as a rejected name at the name's offset,
    // whether or not the first byte was cleared first.
    if (name[0] == 'z')
        name[0] = '\0';
    throw std::runtime_error("unknown name");
}

// A name with arguments, "f(1)" at offset 0, is rejected like any other.
TEST(Eval, ThrowingHookRejectsTheNameAndTheTextIsRestored)
{
    const WithHook hook(throwing_hook);
    const std::pair<const char *, long> cases[] = {
        {"bad", 0}, {"1+bad*2", 2}, {"f(1)+2", 0}, {"3*zed-1", 2}, {"(1+bad) * 4", 3}};
    for (const auto &[text, error_at] : cases) {
        const Outcome got = evaluate(text); // checks that the text is restored
        EXPECT_EQ(got.value, 0) << text;
        EXPECT_EQ(got.error_at, error_at) << text;
    }
}

// Constant hooks, so each thread's result shows which hook it used.
double TW_CALL one_hook(char *) { return 1; }
double TW_CALL two_hook(char *) { return 2; }

// Three threads each set their own hook and evaluate "10*v+v" repeatedly: hook 1 gives 11, hook 2
// gives 22, and no hook gives an error with value 0. The loop breaks at the first result whose
// error state does not match its own hook, so the assertions see that result.
TEST(Eval, HooksBelongToTheirThread)
{
    struct Run {
        tw_eval_hook hook;
        double value = 0;
        bool error = false;
    };
    std::vector<Run> runs = {{one_hook}, {two_hook}, {nullptr}};
    std::vector<std::thread> threads;
    for (Run &run : runs)
        threads.emplace_back([&run] {
            x_SetEvalFunc(run.hook);
            for (int i = 0; i < 20'000; ++i) {
                char text[] = "10*v+v";
                run.value = x_Eval(text);
                run.error = x_EvalErrPos() != nullptr;
                if (run.error != (run.hook == nullptr))
                    break;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(runs[0].value, 11);
    EXPECT_FALSE(runs[0].error);
    EXPECT_EQ(runs[1].value, 22);
    EXPECT_FALSE(runs[1].error);
    EXPECT_EQ(runs[2].value, 0);
    EXPECT_TRUE(runs[2].error);
}

// ---- nesting bound ------------------------------------------------------------

std::string nested(int levels, const std::string &inner)
{
    // nested(3, "1") is "(((1)))".
    return std::string(levels, '(') + inner + std::string(levels, ')');
}

// 256 open levels evaluate, even unclosed. In siblings each group closes its 200 levels before the
// next one opens, so the depth never passes 200 across 2000 openings.
TEST(EvalNesting, TwoHundredFiftySixLevelsEvaluate)
{
    EXPECT_EQ(evaluate(nested(256, "1+2")).value, 3);
    EXPECT_EQ(evaluate("1+2*" + nested(256, "3")).value, 7); // groups read as operands
    EXPECT_EQ(evaluate(std::string(256, '(') + "4").value, 4);
    // Levels that close make room again.
    std::string siblings;
    for (int i = 0; i < 10; ++i)
        siblings += (i ? "+" : "") + nested(200, "1");
    EXPECT_EQ(evaluate(siblings).value, 10);
}

// The 257th '(' is the error, at the prefix length plus 256: 260 for "1+2*".
TEST(EvalNesting, TheOpeningBeyondTheBoundIsAnError)
{
    for (const std::string &prefix : {std::string(), std::string("-"), std::string("1+2*"), std::string("5/")}) {
        const Outcome got = evaluate(prefix + nested(257, "1"));
        EXPECT_EQ(got.value, 0) << prefix;
        EXPECT_EQ(got.error_at, static_cast<long>(prefix.size()) + 256) << prefix;
    }
}

// Four million '(' still stop at offset 256. With "1+(" repeated, the 257th '(' is the last byte
// of the 257th copy, at 3*257-1 = 770.
TEST(EvalNesting, MegabytesOfOpeningsStopAtTheBound)
{
    const Outcome got = evaluate(std::string(4 << 20, '('));
    EXPECT_EQ(got.error_at, 256);
    std::string alternating;
    for (int i = 0; i < 1 << 20; ++i)
        alternating += "1+(";
    EXPECT_EQ(evaluate(alternating).error_at, 3 * 257 - 1);
}

// 2^19 terms of 1*2 sum to 2^20 exactly. A million '7's overflow to HUGE_VAL.
TEST(Eval, MegabyteExpressionsEvaluate)
{
    std::string sum = "0";
    for (int i = 0; i < 1 << 19; ++i)
        sum += "+1*2";
    EXPECT_EQ(evaluate(sum).value, 2.0 * (1 << 19));
    EXPECT_EQ(evaluate(std::string(1 << 20, '7')).value, HUGE_VAL);
}

// ---- random expressions against C++ arithmetic --------------------------------

// A well-formed expression and its value computed by C++ in the order of the
// usual precedence rules.
struct Expression {
    // value is computed in the same grouping the text expresses, so it is the exact double the
    // evaluator should reach.
    std::string text;
    double value;
};

// sum, product and factor call one another, building text and value together. Groups nest at most
// four deep.
class RandomExpressions {
public:
    explicit RandomExpressions(unsigned seed) : gen_(seed) {}

    // False when a divisor in the expression is 0 (the evaluator reports those).
    bool next(Expression &e)
    {
        // Reset for each expression. product sets it when any divisor's value is 0.
        divides_by_zero_ = false;
        e = sum(0);
        return !divides_by_zero_;
    }

private:
    // chance(n) is true with probability 1/n; count(most) is uniform over 0..most.
    bool chance(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(gen_) == 1; }
    int count(int most) { return std::uniform_int_distribution<int>(0, most)(gen_); }
    // One blank with probability 1/3, otherwise none.
    std::string blanks() { return std::string(count(2) == 2 ? 1 : 0, ' '); }
    // Blanks after a name would become part of it.
    std::string blanks_after(const std::string &text)
    {
        return std::isalpha(static_cast<unsigned char>(text.back())) ? "" : blanks();
    }

    Expression sum(int depth)
    {
        // Only the first product of a sum may carry a leading minus, since a sign after another
        // operator would replace that operator.
        Expression e = product(depth, chance(4));
        for (int terms = count(2); terms > 0; --terms) {
            const bool plus = chance(2);
            const Expression t = product(depth, false);
            e.text += blanks_after(e.text) + (plus ? "+" : "-") + blanks() + t.text;
            e.value = plus ? e.value + t.value : e.value - t.value;
        }
        return e;
    }

    Expression product(int depth, bool negative)
    {
        Expression e = factor(depth);
        if (negative) {
            e.text = "-" + e.text;
            e.value = -e.value;
        }
        // Up to two more factors; operator and blank choices are drawn before the factor.
        for (int factors = count(2); factors > 0; --factors) {
            const bool times = chance(2);
            Expression f = factor(depth);
            // Blanks after "*" or "/" are harmless only before a number.
            const std::string after = std::isdigit(static_cast<unsigned char>(f.text[0])) ? blanks() : "";
            e.text += blanks_after(e.text) + (times ? "*" : "/") + after + f.text;
            // The value is still computed, but next() reports the expression so the caller skips
            // it.
            if (!times && f.value == 0)
                divides_by_zero_ = true;
            e.value = times ? e.value * f.value : e.value / f.value;
        }
        return e;
    }

    Expression factor(int depth)
    {
        // A group with probability 1/5 while depth is below 4; otherwise a name or a number.
        if (depth < 4 && chance(5)) {
            const Expression inner = sum(depth + 1);
            return {"(" + inner.text + ")", inner.value};
        }
        if (chance(5)) {
            const char *name = chance(2) ? "x" : "rate";
            return {name, kNames.at(name)};
        }
        // An integer 0..9999, with an optional fraction of 0..999. strtod on the same digits gives
        // the value the evaluator must match exactly.
        std::string digits = std::to_string(count(9999));
        if (chance(2))
            digits += "." + std::to_string(count(999));
        return {digits, std::strtod(digits.c_str(), nullptr)};
    }

    std::mt19937 gen_;
    bool divides_by_zero_ = false;
};

// Seed 2026. Expressions with a zero divisor are skipped and not counted, so the loop runs until
// 50,000 have been checked. The first mismatch stops the test.
TEST(EvalRandom, MatchesCppDoubleArithmeticExactly)
{
    const WithHook hook(table_hook);
    RandomExpressions expressions(2026);
    int checked = 0;
    while (checked < 50'000) {
        Expression e;
        if (!expressions.next(e))
            continue;
        const Outcome got = evaluate(e.text);
        ASSERT_EQ(got.error_at, -1) << e.text;
        ASSERT_EQ(got.value, e.value) << e.text; // the same doubles, not merely close ones
        ++checked;
    }
}

} // namespace

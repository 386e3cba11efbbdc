// SPDX-License-Identifier: MIT
// The SQL condition builder: the entry syntax and its conditions, the quoting
// of text, numbers that stay numeric literals, the output size, and SQLite as
// the judge that every condition parses, selects the right rows and cannot be
// turned into another statement by what the user types.
#include "toolwell.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string condition(int type, const std::string &entry, int size = 1024, const char *column = "NAME")
{
    // std::max keeps the vector at least one byte long, so out.data() is a real pointer even when
    // size is zero or negative; x_SQLExpr1 is still told the size the caller asked for.
    std::vector<char> out(static_cast<std::size_t>(std::max(size, 1)), '#');
    // Every call is expected to return 0, including the calls whose output comes out empty; the
    // tests' empty results rely on the builder putting a NUL first when it writes no condition.
    EXPECT_EQ(x_SQLExpr1(column, type, entry.c_str(), out.data(), size), 0);
    return out.data();
}

// Names the parameterised tests after their cases.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case> &info)
{
    // The case names are made of letters, digits and underscores only, which is what gtest accepts
    // in a test name.
    return info.param.name;
}

// An in-memory database with one small table t: NAME text, N integer, F real.
class Database {
public:
    Database()
    {
        // Each Database gets its own private ":memory:" database, so a test that builds one per
        // round starts every round from an empty table t.
        sqlite3_open(":memory:", &db_);
        run("CREATE TABLE t(NAME TEXT, N INTEGER, F REAL)");
    }
    ~Database() { sqlite3_close(db_); }

    // ASSERT_EQ inside a helper returns only from run; the calling test goes on, with the failure
    // recorded.
    void run(const char *sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    void add_row(const std::string &name, int n, double f)
    {
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr);
        // The name is bound with its byte length and SQLITE_TRANSIENT, so SQLite copies all of its
        // bytes, quotes and control bytes included, before the string goes away.
        sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, n);
        sqlite3_bind_double(insert, 3, f);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }

    // The NAMEs of the rows the condition selects; fails the test unless
    // "SELECT ... WHERE (condition)" is one complete read-only statement.
    std::multiset<std::string> select(const std::string &where)
    {
        // The added parentheses make a condition that closes one more parenthesis than it opens
        // leave a stray ")", which then fails to prepare.
        const std::string sql = "SELECT NAME FROM t WHERE (" + where + ")";
        std::multiset<std::string> names;
        sqlite3_stmt *query = prepare(sql);
        if (query == nullptr)
            return names;
        // Each name is read as a blob with its byte count, so it is compared with the stored text
        // byte for byte rather than up to a NUL.
        while (sqlite3_step(query) == SQLITE_ROW)
            names.emplace(reinterpret_cast<const char *>(sqlite3_column_blob(query, 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(query, 0)));
        sqlite3_finalize(query);
        return names;
    }

    // Whether "SELECT count(*) FROM t WHERE (condition)" parses as exactly one
    // read-only statement.
    bool parses(const std::string &where)
    {
        // sqlite3_finalize accepts a null statement, so finalizing before the test is harmless;
        // the pointer is only compared afterwards, never used.
        sqlite3_stmt *query = prepare("SELECT count(*) FROM t WHERE (" + where + ")");
        sqlite3_finalize(query);
        return query != nullptr;
    }

private:
    sqlite3_stmt *prepare(const std::string &sql)
    {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        // The length passed includes the terminating NUL, so tail ends up on that NUL when the
        // text holds exactly one statement.
        const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement, &tail);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db_) << "\n  in: " << sql;
        // tail points past the first statement; anything left there, such as a second statement
        // after a ";" that escaped its quotes, fails here.
        EXPECT_TRUE(tail != nullptr && *tail == '\0') << "more than one statement: " << sql;
        // sqlite3_stmt_readonly rejects a statement that would write, for example one that became
        // a DROP or INSERT.
        EXPECT_TRUE(statement == nullptr || sqlite3_stmt_readonly(statement)) << sql;
        if (rc != SQLITE_OK || tail == nullptr || *tail != '\0') {
            sqlite3_finalize(statement);
            return nullptr;
        }
        return statement;
    }

    sqlite3 *db_ = nullptr;
};

// ---- the entry syntax ------------------------------------------------------------

struct ConditionCase {
    const char *name;
    // A char, widened to int at the call, naming the condition kind: 'S' for text with LIKE, 'T'
    // for text without it, 'I' for integers, 'F' for decimals.
    char type;
    std::string entry;
    std::string expected;
    // Printing only the name keeps gtest from dumping entries that are long or full of quotes and
    // binary bytes.
    friend void PrintTo(const ConditionCase &c, std::ostream *os) { *os << c.name; }
};

class Conditions : public testing::TestWithParam<ConditionCase> {};

TEST_P(Conditions, AreWrittenAndParse)
{
    const ConditionCase &c = GetParam();
    const std::string written = condition(c.type, c.entry);
    EXPECT_EQ(written, c.expected);
    // An empty condition is skipped because "WHERE ()" is not SQL; the builder writes nothing when
    // no alternative remains.
    if (!written.empty()) {
        EXPECT_TRUE(Database().parses(written));
    }
}

// The order in factored_order follows how a part joins: its first alternative comes first and the
// rest follow last to first, so X(1,2,3) gives X1, X3, X2. In second_tilde, both "5" and "9" go to
// the high text after the first "~", which gives '59'.
INSTANTIATE_TEST_SUITE_P(
    Syntax, Conditions,
    testing::Values(
        ConditionCase{"single", 'S', "A", "NAME='A'"},
        ConditionCase{"two", 'S', "A,B", "((NAME='A') OR (NAME='B'))"},
        ConditionCase{"empty_alternative_dropped", 'S', "A,,B", "((NAME='A') OR (NAME='B'))"},
        ConditionCase{"factored", 'S', "A(B,K)D", "((NAME='ABD') OR (NAME='AKD'))"},
        ConditionCase{"factored_order", 'S', "X(1,2,3)", "((NAME='X1') OR (NAME='X3') OR (NAME='X2'))"},
        ConditionCase{"two_parts", 'S', "(a,b)(1,2)",
                      "((NAME='a1') OR (NAME='a2') OR (NAME='b1') OR (NAME='b2'))"},
        ConditionCase{"one_in_parentheses", 'S', "A(B)K", "NAME='ABK'"},
        ConditionCase{"nested", 'S', "A(B(1,2),C)", "((NAME='AB1') OR (NAME='AC') OR (NAME='AB2'))"},
        ConditionCase{"unclosed_part", 'S', "A(B,C", "((NAME='AB') OR (NAME='AC'))"},
        ConditionCase{"empty_part_ignored", 'S', "A(,)B", "NAME='AB'"},
        ConditionCase{"integer_range", 'I', "10~20", "NAME BETWEEN 10 AND 20"},
        ConditionCase{"integer_upper_bound", 'I', "~20", "NAME<=20"},
        ConditionCase{"integer_lower_bound", 'I', "10~", "NAME>=10"},
        ConditionCase{"integer_not_a_number", 'I', "abc", "NAME=0"},
        ConditionCase{"integer_blanks", 'I', " 7, 8", "((NAME=7) OR (NAME=8))"},
        ConditionCase{"decimals", 'F', "1.5,2", "((NAME=1.50) OR (NAME=2.00))"},
        ConditionCase{"decimal_range", 'F', "-1.5~2", "NAME BETWEEN -1.50 AND 2.00"},
        ConditionCase{"wildcard", 'S', "AB%", "NAME LIKE 'AB%'"},
        ConditionCase{"wildcard_and_value", 'S', "AB%,K", "((NAME LIKE 'AB%') OR (NAME='K'))"},
        ConditionCase{"range_cuts_at_wildcard", 'S', "A~B%", "NAME BETWEEN 'A' AND 'B'"},
        ConditionCase{"second_tilde", 'S', "1~5~9", "NAME BETWEEN '1' AND '59'"},
        ConditionCase{"range_in_part", 'S', "A(1~5)", "NAME BETWEEN 'A1' AND 'A5'"},
        ConditionCase{"range_in_part_with_tail", 'S', "ABC(1~5)XY",
                      "(NAME BETWEEN 'ABC1XY' AND 'ABC5XY') AND NAME LIKE '____XY'"},
        ConditionCase{"range_with_tail_after_others", 'S', "W,Q(1~5)Z",
                      "((NAME='W') OR ((NAME BETWEEN 'Q1Z' AND 'Q5Z') AND NAME LIKE '__Z'))"},
        ConditionCase{"range_with_tail_before_others", 'S', "Q(1~5)Z,W",
                      "(((NAME BETWEEN 'Q1Z' AND 'Q5Z') AND NAME LIKE '__Z') OR (NAME='W'))"},
        ConditionCase{"escaped_comma", 'S', "A\\,B", "NAME='A,B'"},
        ConditionCase{"escaped_syntax", 'S', "\\(\\~\\)\\\\", "NAME='(~)\\'"},
        ConditionCase{"trailing_backslash", 'S', "A\\", "NAME='A'"},
        ConditionCase{"unmatched_close_ends_entry", 'S', "A)B", "NAME='A'"},
        ConditionCase{"other_type_cuts_at_wildcard", 'T', "AB%Z", "NAME='AB'"},
        ConditionCase{"space_after_comma_kept", 'S', "A, B", "((NAME='A') OR (NAME=' B'))"},
        ConditionCase{"leading_spaces_skipped", 'S', "  A,( B)", "((NAME='A') OR (NAME='B'))"},
        ConditionCase{"empty_entry", 'S', "", ""},
        ConditionCase{"commas_only", 'S', ",,,", ""},
        ConditionCase{"tilde_only", 'I', "~", ""}),
    case_name<ConditionCase>);

// ---- text stays inside its literal --------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Quoting, Conditions,
    testing::Values(
        ConditionCase{"value", 'S', "O'Brien", "NAME='O''Brien'"},
        ConditionCase{"only_quotes", 'T', "''", "NAME=''''''"},
        ConditionCase{"range_bounds", 'S', "A'~B'", "NAME BETWEEN 'A''' AND 'B'''"},
        ConditionCase{"like_pattern", 'S', "O'%", "NAME LIKE 'O''%'"},
        ConditionCase{"like_tail_of_range", 'S', "A'(1~5)B'",
                      "(NAME BETWEEN 'A''1B''' AND 'A''5B''') AND NAME LIKE '___B'''"},
        ConditionCase{"statement_breaker", 'S', "x';DROP TABLE t;--",
                      "NAME='x'';DROP TABLE t;--'"},
        ConditionCase{"comment_start", 'T', "/*", "NAME='/*'"}),
    case_name<ConditionCase>);

// ---- numbers stay numeric literals --------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Numbers, Conditions,
    testing::Values(
        ConditionCase{"infinity", 'F', "inf", "NAME=0.00"},
        ConditionCase{"not_a_number", 'F', "nan", "NAME=0.00"},
        ConditionCase{"hexadecimal", 'F', "0x1A", "NAME=0.00"},
        ConditionCase{"exponent", 'F', "1.5e2", "NAME=150.00"},
        ConditionCase{"dangling_exponent", 'F', "2e", "NAME=2.00"},
        ConditionCase{"point_first", 'F', "-.5", "NAME=-0.50"},
        ConditionCase{"rounding", 'F', "2.675", "NAME=2.67"},
        ConditionCase{"tiny", 'F', "1e-400", "NAME=0.00"},
        ConditionCase{"tiny_fraction", 'F', "-0.000001e-999", "NAME=-0.00"},
        ConditionCase{"beyond_double", 'F', "-1e999",
                      "NAME=-" + std::to_string(1.7976931348623157e308).substr(0, 309) + ".00"},
        ConditionCase{"integer_above_range", 'I', "99999999999", "NAME=2147483647"},
        ConditionCase{"integer_below_range", 'I', "-99999999999999999999999", "NAME=-2147483648"},
        ConditionCase{"integer_sign", 'I', "+12x", "NAME=12"}),
    case_name<ConditionCase>);

// ---- the output size -------------------------------------------------------------

TEST(SqlSize, StopsOnceTheMarginIsReached)
{
    // As these expectations pin down, 128 bytes give nothing while 129 already give a
    // one-alternative condition; 140 bytes hold the first two alternatives of "A,B,K" but not the
    // third.
    EXPECT_EQ(condition('S', "A,B,K", 140), "((NAME='A') OR (NAME='B'))");
    EXPECT_EQ(condition('S', "A,B,K", 128), "");
    EXPECT_EQ(condition('S', "A", 129), "NAME='A'");
}

TEST(SqlSize, LeavesOutAnAlternativeThatDoesNotFit)
{
    // Each quote doubles in the literal, so 255 quotes become 510 bytes between the enclosing
    // quotes.
    const std::string quotes(255, '\'');
    // The second alternative needs 4 + 2 + 4 + 512 + 1 bytes more.
    EXPECT_EQ(condition('S', "A," + quotes, 300), "NAME='A'");
    // When the first alternative does not fit, the output is empty even though "A" would fit, so
    // no later alternative is written after one that did not fit.
    EXPECT_EQ(condition('S', quotes + ",A", 300), "");
    const std::string both = condition('S', "A," + quotes);
    EXPECT_EQ(both, "((NAME='A') OR (NAME='" + quotes + quotes + "'))");
    // One byte past the full text, room for the terminator, is enough for both alternatives; one
    // byte less drops back to the first.
    EXPECT_EQ(condition('S', "A," + quotes, static_cast<int>(both.size()) + 1), both);
    EXPECT_EQ(condition('S', "A," + quotes, static_cast<int>(both.size())), "NAME='A'");
}

TEST(SqlSize, TextsAreCutAt255Bytes)
{
    const std::string a300(300, 'a');
    // Values are cut at 255 bytes and so are range bounds; 250 bytes plus one byte from a part
    // stay under the cut.
    EXPECT_EQ(condition('S', a300), "NAME='" + a300.substr(0, 255) + "'");
    EXPECT_EQ(condition('S', "1~" + a300), "NAME BETWEEN '1' AND '" + a300.substr(0, 255) + "'");
    EXPECT_EQ(condition('S', a300.substr(0, 250) + "(1,2)"),
              "((NAME='" + a300.substr(0, 250) + "1') OR (NAME='" + a300.substr(0, 250) + "2'))");
}

// Bytes that no alternative takes any more are passed over; what changes
// where they would go ("~", ",", a part) makes texts take bytes again.
TEST(SqlSize, FullTextsTakeBytesAgainAfterAChange)
{
    std::string factors;
    for (int i = 0; i < 10; ++i)
        factors += "(a,b)";
    const std::string x245(245, 'x');
    // Ten (a,b) parts give ten letters per alternative, leaving 245 of the 400 x's before each
    // text is full at 255 bytes; 600 bytes hold two alternatives.
    EXPECT_EQ(condition('S', factors + std::string(400, 'x'), 600),
              "((NAME='aaaaaaaaaa" + x245 + "') OR (NAME='aaaaaaaaab" + x245 + "'))");

    const std::string a255(255, 'a'), a300(300, 'a');
    // The low text is full after 255 a's; "~" moves bytes to the high text, and the second "~"
    // keeps them there, so "b" and "c" join as 'bc'.
    EXPECT_EQ(condition('S', a300 + "~b~c"), "NAME BETWEEN '" + a255 + "' AND 'bc'");
    EXPECT_EQ(condition('S', a300 + ",B"), "((NAME='" + a255 + "') OR (NAME='B'))");
    // A part after a full high text starts the high text anew from the low.
    EXPECT_EQ(condition('S', "~" + a300 + "(1)Z"), "(NAME BETWEEN '1Z' AND 'Z') AND NAME LIKE '_Z'");
    // Traced: the low is "A" and the high is 255 a's; the part (0,1) rebuilds each high from the
    // low, "A" plus an empty high, gives lows "A0" and "A1" with a LIKE prefix of 2, then "Z" goes
    // to both texts.
    EXPECT_EQ(condition('S', "A~" + a300 + "(0,1)Z"),
              "(((NAME BETWEEN 'A0Z' AND 'AZ') AND NAME LIKE '__Z') OR "
              "((NAME BETWEEN 'A1Z' AND 'AZ') AND NAME LIKE '__Z'))");
}

// Behind thousands of alternatives, each part, tilde or comma costs the same
// as behind one: a long run of them reads in about the time of plain text of
// that length (bench/sql_bench.cpp). Their result: the parts make both
// written alternatives plain values or ranges of two equal 255-byte texts;
// the commas add only an empty alternative, which is dropped.
TEST(SqlSize, LongRunsBehindThousandsOfAlternatives)
{
    std::string factors;
    for (int i = 0; i < 11; ++i)
        factors += "(a,b)"; // 2048 alternatives: aaaaaaaaaaa, aaaaaaaaaab, ...
    // Eleven part letters plus 244 x's make the 255 bytes at which a text is full.
    const std::string first = std::string(11, 'a') + std::string(244, 'x');
    const std::string second = std::string(10, 'a') + "b" + std::string(244, 'x');
    const std::string two_values = "((NAME='" + first + "') OR (NAME='" + second + "'))";
    const std::string two_ranges = "((NAME BETWEEN '" + first + "' AND '" + first + "') OR (NAME BETWEEN '" +
                                   second + "' AND '" + second + "'))";
    const std::string two_factors = "((NAME='aaaaaaaaaaa') OR (NAME='aaaaaaaaaab'))";
    // expected refers to the strings above, which outlive the loop.
    const struct {
        const char *unit;
        const std::string &expected;
    } cases[] = {{"(x)", two_values}, {"(x)~", two_ranges}, {"~(x)", two_ranges}, {",", two_factors}};
    for (const auto &c : cases) {
        std::string entry = factors;
        // 256u << 10 is 262144 bytes, so each unit repeats tens of thousands of times behind the
        // 2048 alternatives.
        while (entry.size() < (256u << 10))
            entry += c.unit;
        // The output reaches the size's margin with the second alternative.
        EXPECT_EQ(condition('S', entry, static_cast<int>(c.expected.size()) + 126), c.expected) << c.unit;
    }
}

TEST(SqlSize, NothingIsWrittenIntoAnEmptyBuffer)
{
    char out = '#';
    // A size of zero or below writes not even a terminator, and the call still returns 0.
    EXPECT_EQ(x_SQLExpr1("NAME", 'S', "A", &out, 0), 0);
    EXPECT_EQ(x_SQLExpr1("NAME", 'S', "A", &out, -5), 0);
    EXPECT_EQ(out, '#');
}

// Entries whose parts multiply the alternatives beyond what the builder keeps
// alive at once are treated as memory running out.
TEST(SqlSize, TooManyAlternativesGiveAnEmptyOutput)
{
    std::string entry;
    for (int i = 0; i < 10; ++i)
        entry += "(a,b)";
    // Ten parts, 1024 alternatives, still work; fourteen, 16384 alternatives, give an empty
    // output.
    EXPECT_EQ(condition('S', entry, 160), "((NAME='aaaaaaaaaa') OR (NAME='aaaaaaaaab'))");
    EXPECT_EQ(condition('S', entry + "(a,b)(a,b)(a,b)(a,b)", 160), "");
}

TEST(SqlSize, DeepNestingIsReadWithoutRecursion)
{
    // 3000 matched parentheses read to the single value, while 100000 unclosed ones give an empty
    // output rather than 'A'.
    const std::string deep = std::string(3000, '(') + "A" + std::string(3000, ')');
    EXPECT_EQ(condition('S', deep), "NAME='A'");
    EXPECT_EQ(condition('S', std::string(100000, '(') + "A"), "");
}

// ---- the rules, one alternative at a time ---------------------------------------

// The builder's reading rules applied as they are stated, to every alternative
// of the group at every step: slow with many alternatives, plain to check.
struct Choice {
    std::string low, high;
    // mode is a bit set; a range is any alternative with bit 2, and bits 1 and 2 together arise
    // when a part joins a range.
    int mode = 1; // 1: bytes to the low text, 2: to the high text (a range), 3: both
    // The length of the low text when a part joined the range; what follows it in the low text
    // becomes the tail of the LIKE pattern, after that many "_" characters.
    std::size_t prefix = 0;
};
using Choices = std::vector<Choice>;

void append_cut(std::string &text, std::string_view tail)
{
    // At most 255 - size bytes of the tail are kept; for example, a 250-byte text takes only
    // "abcde" from "abcdefgh". The min keeps the unsigned subtraction from wrapping.
    text += tail.substr(0, 255 - std::min<std::size_t>(text.size(), 255));
}

std::string joined(std::string head, std::string_view tail)
{
    append_cut(head, tail);
    return head;
}

// t followed by p: t·p1 for the part's first alternative, which changes t in
// place, and a copy of p for the others.
Choice joined_first(Choice t, const Choice &p1)
{
    t.mode |= p1.mode;
    // The high text is built from the old low text, before the next step changes it, so a part
    // starts the high text anew from the low.
    if (t.mode & 2)
        t.high = joined(t.low, p1.high);
    if (t.mode & 1) {
        t.low = joined(t.low, p1.low);
        if (t.mode & 2)
            t.prefix = t.low.size();
    }
    return t;
}
Choice joined_copy(const Choice &t, Choice p)
{
    // A copy takes t's mode bits too; its high text is likewise rebuilt from t's low text, and
    // prefix is set for every range.
    p.mode |= t.mode;
    if (p.mode & 1)
        p.low = joined(t.low, p.low);
    if (p.mode & 2) {
        p.high = joined(t.low, p.high);
        p.prefix = p.low.size();
    }
    return p;
}

// Reads up to the end of the entry or the ")" that closes this part; `ended`
// is set where the whole entry ends (an unmatched ")" or a final backslash).
Choices read_part(const char *&p, bool nested, bool &ended)
{
    // The list starts with one empty alternative, so bytes before any comma have somewhere to go.
    Choices list(1);
    // group is the index of the first alternative the next bytes reach; a comma moves it to the
    // new alternative, so earlier ones are finished.
    std::size_t group = 0;
    // Spaces are skipped only at the start of a part, so "( B)" reads B while ", B" keeps its
    // space.
    while (*p == ' ')
        ++p;
    while (*p != '\0' && !ended) {
        const char c = *p++;
        if (c == ',') {
            list.emplace_back();
            group = list.size() - 1;
        } else if (c == '~') {
            for (std::size_t i = group; i < list.size(); ++i)
                list[i].mode = 2;
        } else if (c == '(') {
            Choices part = read_part(p, true, ended);
            // Alternatives that took no byte are dropped, so "A(,)B" joins nothing, and an empty
            // part leaves the list as it is.
            std::erase_if(part, [](const Choice &a) { return a.low.empty() && a.high.empty(); });
            // The loop walks from the end back to group so that the alternatives it inserts do not
            // shift the indices it still has to visit.
            for (std::size_t t = list.size(); !part.empty() && t-- > group;) {
                Choices built{joined_first(list[t], part[0])};
                for (std::size_t i = part.size(); i-- > 1;)
                    built.push_back(joined_copy(list[t], part[i]));
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(t));
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(t), built.begin(), built.end());
            }
        } else if (c == ')') {
            if (nested)
                break;
            ended = true;
        } else {
            // A backslash takes the next byte literally; a backslash at the very end ends the
            // whole entry.
            const char byte = c == '\\' ? *p : c;
            if (byte == '\0') {
                ended = true;
                break;
            }
            if (c == '\\')
                ++p;
            // Each byte goes to every alternative of the current group, to its low text, its high
            // text or both, according to its mode.
            for (std::size_t i = group; i < list.size(); ++i) {
                if (list[i].mode & 1)
                    append_cut(list[i].low, {&byte, 1});
                if (list[i].mode & 2)
                    append_cut(list[i].high, {&byte, 1});
            }
        }
    }
    return list;
}

std::string quotes_doubled(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out += c == '\'' ? "''" : std::string(1, c);
    return out;
}

// The condition of type S (with LIKE) or T (without) for the alternatives.
std::string written_condition(const Choices &choices, char type)
{
    // Values are cut at the first "%", and quotes are doubled so the text stays inside one SQL
    // literal.
    auto value = [](const std::string &text) { return "'" + quotes_doubled(text.substr(0, text.find('%'))) + "'"; };
    std::string out;
    for (const Choice &a : choices) {
        if (!out.empty())
            out += " OR ";
        // start marks where this alternative's "(" is, so a LIKE tail can wrap its range in one
        // more pair of parentheses.
        const std::size_t start = out.size();
        out += "(";
        if (a.mode & 2) {
            if (a.low.empty())
                out += "NAME<=" + value(a.high);
            else if (a.high.empty())
                out += "NAME>=" + value(a.low);
            else
                out += "NAME BETWEEN " + value(a.low) + " AND " + value(a.high);
            // For ABC(1~5)XY, the low is "ABC1XY" with a prefix of 4, giving LIKE '____XY';
            // without text after the part, no LIKE is added.
            if (type == 'S' && a.prefix > 0 && a.low.size() > a.prefix) {
                out.insert(start, "(");
                out += ") AND NAME LIKE '" + std::string(a.prefix, '_') + quotes_doubled(a.low.substr(a.prefix)) + "'";
            }
        } else if (type == 'S' && a.low.find('%') != std::string::npos) {
            out += "NAME LIKE '" + quotes_doubled(a.low) + "'";
        } else {
            out += "NAME=" + value(a.low);
        }
        out += ")";
    }
    // A single alternative loses its own parentheses; several are wrapped as a whole, and no
    // alternative gives an empty string.
    if (choices.size() == 1)
        return out.substr(1, out.size() - 2);
    return choices.empty() ? out : "(" + out + ")";
}

TEST(SqlRules, RandomEntriesGiveTheConditionOfTheRules)
{
    // Syntax, values that fill their 255 bytes, and groups of a few dozen
    // alternatives that parts and tildes then reach.
    static const char *const kPieces[] = {"a", "b", "%", "'", ",", "~", "(", ")", "\\", " ", "(x)", "(x)~", "(~y)",
                                          "(a,b)", "(1~5)", "),(", "x", "Q"};
    // Fixed seeds make every random entry, and any failure, repeat from run to run.
    std::mt19937 random(14);
    for (int round = 0; round < 3000; ++round) {
        std::string entry;
        for (std::size_t n = random() % 50; n > 0; --n) {
            if (random() % 10 == 0)
                entry += std::string(random() % 300, 'z');
            else
                entry += kPieces[random() % std::size(kPieces)];
        }
        const char *p = entry.c_str();
        bool ended = false;
        Choices choices = read_part(p, false, ended);
        std::erase_if(choices, [](const Choice &a) { return a.low.empty() && a.high.empty(); });
        // Entries with over 100 alternatives would pass the output size, so the rules are compared
        // only below that.
        if (choices.size() > 100)
            continue; // more than the output has room for
        for (const char type : {'S', 'T'}) {
            // 1 << 16 bytes leave room, including the builder's reserve, for every condition not
            // skipped above.
            ASSERT_EQ(condition(type, entry, 1 << 16), written_condition(choices, type))
                << "type " << type << ", entry " << entry;
        }
    }
}

// ---- SQLite: the conditions select the right rows ----------------------------

struct SelectionCase {
    const char *name;
    const char *column;
    char type;
    const char *entry;
    std::multiset<std::string> selected;
    friend void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }
};

class Selection : public testing::TestWithParam<SelectionCase> {
protected:
    void SetUp() override
    {
        const char *names[] = {"A",   "B",   "K",    "AB",  "ABC", "ABD",    "AKD",    "W",      "Q1Z",
                               "Q3Z", "Q5Z", "Q33Z", "Q6Z", "X1",  "X2",     "A,B",    "O'Brien", "ABC3XY",
                               "ABC33XY", "ABC3XYZ", "ABX"};
        int n = 0;
        for (const char *name : names) {
            // N counts rows from 1 and F is half of N, so N 2~4 and 20~ pick B, K, AB, ABC3XYZ and
            // ABX, and F 1.5 and 2 pick rows 3 and 4, K and AB.
            ++n;
            db.add_row(name, n, n * 0.5);
        }
    }
    Database db;
};

TEST_P(Selection, PicksTheRows)
{
    const SelectionCase &c = GetParam();
    // In range_with_tail, ABC33XY and ABC3XYZ fall between the bounds, but only ABC3XY has four
    // bytes before XY, as LIKE '____XY' requires.
    EXPECT_EQ(db.select(condition(c.type, c.entry, 1024, c.column)), c.selected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Selection,
    testing::Values(
        SelectionCase{"values", "NAME", 'S', "A,K,Z", {"A", "K"}},
        SelectionCase{"factored", "NAME", 'S', "A(B,K)D", {"ABD", "AKD"}},
        SelectionCase{"wildcard", "NAME", 'S', "AB%", {"AB", "ABC", "ABD", "ABC3XY", "ABC33XY", "ABC3XYZ", "ABX"}},
        SelectionCase{"range_with_tail_keeps_earlier_alternatives", "NAME", 'S', "W,Q(1~5)Z",
                      {"W", "Q1Z", "Q3Z", "Q5Z"}},
        SelectionCase{"range_with_tail", "NAME", 'S', "ABC(1~5)XY", {"ABC3XY"}},
        SelectionCase{"escaped_comma", "NAME", 'S', "A\\,B", {"A,B"}},
        SelectionCase{"quote", "NAME", 'S', "O'Brien", {"O'Brien"}},
        SelectionCase{"integers", "N", 'I', "2~4,20~", {"B", "K", "AB", "ABC3XYZ", "ABX"}},
        SelectionCase{"decimals", "F", 'F', "1.5,2", {"K", "AB"}},
        SelectionCase{"decimal_bound", "F", 'F', "~1", {"A", "B"}}),
    case_name<SelectionCase>);

// ---- SQLite: hostile entries stay data ------------------------------------------

// Random texts heavy in SQL's own punctuation and binary bytes.
std::string hostile_text(std::mt19937 &random)
{
    static const std::string kPunctuation = "'\";--/**/\\`$?:@#[]{}|\r\n\t ";
    std::string text;
    // Texts have 1 to 255 bytes, and no byte is ever 0, so every text passes whole through a C
    // string.
    const std::size_t length = 1 + random() % 255;
    while (text.size() < length) {
        if (random() % 2)
            text += kPunctuation[random() % kPunctuation.size()];
        else
            text += static_cast<char>(1 + random() % 255);
    }
    return text;
}

// The entry that stands for text as one plain value: syntax bytes escaped.
std::string escaped(const std::string &text)
{
    std::string entry;
    for (const char c : text) {
        // Leading spaces would be skipped, so a space is escaped along with the syntax bytes; "%"
        // cannot be escaped, which is why the test cuts texts at it.
        if (std::strchr(",~()\\ ", c) != nullptr)
            entry += '\\';
        entry += c;
    }
    return entry;
}

TEST(SqlHostile, TextIsMatchedAsOneLiteral)
{
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string text = hostile_text(random);
        text = text.substr(0, text.find('%')); // the value ends at a wildcard
        if (text.empty())
            continue;
        Database db;
        // The decoy row makes a condition that matched every row fail the comparison.
        db.add_row("decoy", 1, 1);
        db.add_row(text, 2, 2);
        EXPECT_EQ(db.select(condition('T', escaped(text))), std::multiset<std::string>{text})
            << "round " << round;
        // run fails unless table t still exists, that is, unless nothing dropped it.
        db.run("SELECT count(*) FROM t"); // the table is still there
    }
}

TEST(SqlHostile, RawEntriesNeverBreakOutOfTheCondition)
{
    std::mt19937 random(12);
    Database db;
    db.add_row("decoy", 1, 1);
    for (int round = 0; round < 300; ++round) {
        // The raw texts go in unescaped, next to a comma and a part holding "%" and "~", so quotes
        // and syntax bytes mix with ranges and wildcards.
        const std::string entry = hostile_text(random) + "," + hostile_text(random) + "(%,~)" +
                                  hostile_text(random);
        for (const char type : {'S', 'T', 'I', 'F'}) {
            const std::string where = condition(type, entry, 4096);
            if (!where.empty()) {
                EXPECT_TRUE(db.parses(where)) << "type " << type << ", round " << round;
            }
        }
    }
    // Only statements were prepared, so the one decoy row must still be the only row.
    EXPECT_EQ(db.select("1").size(), 1u);
}

// ---- canaries: the output never passes the size --------------------------------

TEST(SqlCanary, OutputStaysInsideTheSizeForRandomEntriesAndSizes)
{
    static const std::string kAlphabet = "AB1'%,,~~()\\ x";
    std::mt19937 random(13);
    Database db;
    // 32 bytes of 0xA5 past the size show any byte written beyond it.
    constexpr std::size_t kCanary = 32;
    for (int round = 0; round < 400; ++round) {
        std::string entry;
        const std::size_t length = random() % 80;
        for (std::size_t i = 0; i < length; ++i)
            entry += kAlphabet[random() % kAlphabet.size()];
        if (random() % 4 == 0)
            entry += std::string(200 + random() % 100, '\'');
        const char type = "SITF"[random() % 4];

        // Every size around what the whole condition needs, and a few others.
        const int full = static_cast<int>(condition(type, entry, 1 << 16).size());
        // full - 6 may be below zero for short conditions, which the loop skips.
        std::vector<int> sizes = {0, 1, 128, 129, 130, static_cast<int>(random() % 2000)};
        for (int size = full - 6; size <= full + 2; ++size)
            sizes.push_back(size);
        for (int size = full + 127; size <= full + 130; ++size)
            sizes.push_back(size);
        for (const int size : sizes) {
            if (size < 0)
                continue;
            std::vector<unsigned char> buffer(static_cast<std::size_t>(size) + kCanary, 0xA5);
            x_SQLExpr1("NAME", type, entry.c_str(), reinterpret_cast<char *>(buffer.data()), size);
            for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], 0xA5) << "entry " << entry << ", size " << size;
            if (size == 0)
                continue;
            const auto *text = reinterpret_cast<const char *>(buffer.data());
            const std::size_t written = strnlen(text, static_cast<std::size_t>(size));
            // A terminator must fall inside the size, even when the builder writes no condition.
            ASSERT_LT(written, static_cast<std::size_t>(size));
            if (written > 0) {
                EXPECT_TRUE(db.parses(text)) << "entry " << entry << ", size " << size;
            }
            // Past full + 128 the reserve the size test shows always fits, so every condition must
            // be written in full.
            if (size > full + 128) { // the margin is never reached: everything is written
                EXPECT_EQ(static_cast<int>(written), full);
            }
        }
    }
}

} // namespace

// SPDX-License-Identifier: MIT
// x_Eval against muparser on typical expressions of 20 to 40 characters
// (numbers, the four operations, parentheses and one variable): muparser sets
// each expression and evaluates it once, as a caller with a new text would.
#include "toolwell.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::array<std::string, 6> kExpressions = {
    "(12.5+rate*3)/(4-1.25)*100",   "rate*(1250.75-310.5)/12+42", "(3+4)*(5-2)/rate-17.25*2",
    "100/(rate+0.5)-(8*3.75+2)",    "2*(rate+1)*(rate-1)/7.5",    "((1.5+2.5)*4-rate)/(9-3)+0.125"};

double rate = 0.0625;

double TW_CALL rate_hook(char *name)
{
    if (std::strcmp(name, "rate") != 0)
        name[0] = '\0';
    return rate;
}

// The expressions as the writable texts x_Eval takes.
std::vector<std::vector<char>> writable_texts()
{
    std::vector<std::vector<char>> texts;
    for (const std::string &e : kExpressions) {
        texts.emplace_back(e.begin(), e.end());
        texts.back().push_back('\0');
    }
    return texts;
}

void BM_Eval(benchmark::State &state)
{
    x_SetEvalFunc(rate_hook);
    auto texts = writable_texts();
    for (auto _ : state)
        for (auto &text : texts)
            benchmark::DoNotOptimize(x_Eval(text.data()));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
    x_SetEvalFunc(nullptr);
}
BENCHMARK(BM_Eval);

void BM_MuParserSetAndEval(benchmark::State &state)
{
    mu::Parser parser;
    parser.DefineVar("rate", &rate);
    // Both must agree before their speeds are worth comparing; muparser's
    // optimiser regroups some operations, so the last bit may differ.
    x_SetEvalFunc(rate_hook);
    auto texts = writable_texts();
    for (std::size_t i = 0; i < kExpressions.size(); ++i) {
        parser.SetExpr(kExpressions[i]);
        const double theirs = parser.Eval();
        if (std::abs(x_Eval(texts[i].data()) - theirs) > 1e-12 * std::abs(theirs))
            state.SkipWithError(("the results differ on " + kExpressions[i]).c_str());
    }
    x_SetEvalFunc(nullptr);

    for (auto _ : state)
        for (const std::string &e : kExpressions) {
            parser.SetExpr(e);
            benchmark::DoNotOptimize(parser.Eval());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(kExpressions.size()));
}
BENCHMARK(BM_MuParserSetAndEval);

} // namespace

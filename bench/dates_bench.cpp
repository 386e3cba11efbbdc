// SPDX-License-Identifier: MIT
// x_DaysToDate and x_DateToDays against std::chrono's conversions between
// sys_days and year_month_day (with the weekday, which x_DaysToDate gives
// too), on the same 4096 random days of the years 1 to 9999. Every result is
// kept, so that neither side is vectorised over the whole array: the library's
// callers convert one date per call. The "Called" variants put std::chrono's
// conversion behind a function call that is not inlined, as the library's
// exports are, to show what the call itself costs.
#include "toolwell.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

namespace chr = std::chrono;

constexpr int kUnixEpoch = 719163; // the day number of 1970-01-01
constexpr int kCount = 4096;

const std::vector<int> &day_numbers()
{
    static const std::vector<int> days = [] {
        std::vector<int> v(kCount);
        std::mt19937 gen(42);
        std::uniform_int_distribution<int> pick(1, 3652059);
        for (int &n : v)
            n = pick(gen);
        return v;
    }();
    return days;
}

struct Date {
    int year, month, day;
};

const std::vector<Date> &dates()
{
    static const std::vector<Date> all = [] {
        std::vector<Date> v;
        for (const int n : day_numbers()) {
            int weekday;
            Date d;
            x_DaysToDate(n, &d.year, &d.month, &d.day, &weekday);
            v.push_back(d);
        }
        return v;
    }();
    return all;
}

// std::chrono's conversions, inlined where they are used.
inline Date chrono_date(int n, int &weekday)
{
    const chr::sys_days point{chr::days{n - kUnixEpoch}};
    const chr::year_month_day date{point};
    weekday = static_cast<int>(chr::weekday{point}.c_encoding());
    return {static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
            static_cast<int>(unsigned(date.day()))};
}

inline int chrono_days(const Date &d)
{
    const chr::year_month_day date{chr::year{d.year}, chr::month(static_cast<unsigned>(d.month)),
                                   chr::day(static_cast<unsigned>(d.day))};
    return chr::sys_days{date}.time_since_epoch().count() + kUnixEpoch;
}

// The same behind a call.
[[gnu::noinline]] Date chrono_date_called(int n, int &weekday) { return chrono_date(n, weekday); }
[[gnu::noinline]] int chrono_days_called(const Date &d) { return chrono_days(d); }

void BM_DaysToDate(benchmark::State &state)
{
    const auto &days = day_numbers();
    for (auto _ : state) {
        for (const int n : days) {
            Date d;
            int weekday;
            x_DaysToDate(n, &d.year, &d.month, &d.day, &weekday);
            benchmark::DoNotOptimize(d);
            benchmark::DoNotOptimize(weekday);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DaysToDate);

template <Date (*convert)(int, int &)>
void BM_ChronoDaysToDate(benchmark::State &state)
{
    const auto &days = day_numbers();
    for (auto _ : state) {
        for (const int n : days) {
            int weekday;
            const Date d = convert(n, weekday);
            benchmark::DoNotOptimize(d);
            benchmark::DoNotOptimize(weekday);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ChronoDaysToDate<chrono_date>)->Name("BM_ChronoDaysToDate");
BENCHMARK(BM_ChronoDaysToDate<chrono_date_called>)->Name("BM_ChronoDaysToDateCalled");

void BM_DateToDays(benchmark::State &state)
{
    const auto &all = dates();
    for (auto _ : state) {
        for (const Date &d : all)
            benchmark::DoNotOptimize(x_DateToDays(d.year, d.month, d.day));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DateToDays);

// The price of the call alone: the triple (0, 0, 0) returns at once.
void BM_DateToDaysCallAlone(benchmark::State &state)
{
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(x_DateToDays(0, 0, 0));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DateToDaysCallAlone);

template <int (*convert)(const Date &)>
void BM_ChronoDateToDays(benchmark::State &state)
{
    const auto &all = dates();
    for (auto _ : state)
        for (const Date &d : all)
            benchmark::DoNotOptimize(convert(d));
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ChronoDateToDays<chrono_days>)->Name("BM_ChronoDateToDays");
BENCHMARK(BM_ChronoDateToDays<chrono_days_called>)->Name("BM_ChronoDateToDaysCalled");

} // namespace

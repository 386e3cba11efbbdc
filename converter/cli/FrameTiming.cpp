// SPDX-License-Identifier: MIT
#include "FrameTiming.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

// Divides both terms by their greatest common divisor, so 1000 and 40 become 25/1 and 1000 and
// 3000 become 1/3.
FrameRate lowestTerms(std::uint64_t rate, std::uint64_t scale)
{
    const std::uint64_t common = std::gcd(rate, scale);
    return {static_cast<std::uint32_t>(rate / common), static_cast<std::uint32_t>(scale / common)};
}

} // namespace

std::string RateText(FrameRate rate)
{
    std::string text = std::to_string(rate.rate);
    if (rate.scale != 1)
        text += "/" + std::to_string(rate.scale);
    return text + (rate.rate == 1 && rate.scale == 1 ? " frame a second" : " frames a second");
}

// Splits at the first point into whole seconds and at most three decimals, so ".5", "5." and
// "1.2345" are refused.
std::optional<std::uint32_t> ParseSeconds(const std::string &text)
{
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if (whole.empty() || fraction.size() > 3 || (point != std::string::npos && fraction.empty()))
        return std::nullopt;
    std::uint64_t milliseconds = 0;
    // Two passes: the whole seconds, then the decimals padded on the right to three digits. The
    // second pass multiplies by 1000, so "2.5" gives 2 and then 2 x 1000 + 500 = 2500 ms.
    for (const std::string &digits : {whole, fraction + std::string(3 - fraction.size(), '0')}) {
        std::uint64_t value = 0;
        const char *end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        // The digit check refuses signs and spaces, and the stop check refuses trailing text such
        // as "2s".
        if (error != std::errc() || stop != end || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        milliseconds = milliseconds * 1000 + value;
        // Checking after the whole seconds keeps them at most 86400000, so the second pass's
        // multiplication by 1000 cannot overflow 64 bits.
        if (milliseconds > kLongestHoldMilliseconds)
            return std::nullopt;
    }
    // "0" or "0.000" is no duration.
    if (milliseconds == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(milliseconds);
}

std::string SecondsText(std::uint64_t milliseconds)
{
    std::string text = std::to_string(milliseconds / 1000);
    if (const std::uint64_t rest = milliseconds % 1000) {
        // Adding 1000 keeps the leading zeros: 40 ms gives "1040", so "040", and after trailing
        // zeros are cut, "0.04 s". The rest is not zero here, so the search for a last non-zero
        // digit always finds one.
        std::string decimals = std::to_string(1000 + rest).substr(1);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text + " s";
}

FrameTiming TimeFrames(const std::vector<std::optional<std::uint32_t>> &durations,
                       const std::vector<std::string> &frames, std::optional<FrameRate> given)
{
    FrameTiming timing;
    if (given) {
        timing.rate = *given;
    } else {
        // Every duration a whole number of frames of 1000 / step per second,
        // sped up by a whole factor to at least one frame a second.
        std::uint64_t step = 0;
        // A picture without a duration counts as 1000 ms here. For durations 2500 and 40 the step
        // is 20 ms, so the slowest rate is 1000/20 = 50/1.
        for (const std::optional<std::uint32_t> &duration : durations)
            step = std::gcd(step, std::uint64_t{duration.value_or(1000)});
        const FrameRate slowest = lowestTerms(1000, step);
        // The ceiling of scale / rate is the smallest whole factor that lifts the rate to one
        // frame a second. A single 1500 ms duration gives 2/3, a factor of 2, and so 4/3. A single
        // 3000 ms duration gives 1/3, a factor of 3, and so 1/1.
        const std::uint64_t speedUp = (slowest.scale + slowest.rate - 1) / slowest.rate;
        timing.rate = lowestTerms(std::uint64_t{slowest.rate} * speedUp, slowest.scale);
    }
    const std::uint64_t perSecond = timing.rate.rate, secondsPerScale = timing.rate.scale;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        if (!durations[i]) {
            timing.holds.push_back(1);
            continue;
        }
        // Frames = milliseconds x rate / (1000 x scale), when it is whole.
        const std::uint64_t numerator = std::uint64_t{*durations[i]} * perSecond;
        const std::uint64_t denominator = 1000 * secondsPerScale;
        // For 2500 ms at 25/1, 62500 / 1000 leaves a remainder: that is 62.5 frames. The message
        // shows three significant digits.
        if (numerator % denominator != 0) {
            const double exact = static_cast<double>(numerator) / static_cast<double>(denominator);
            char frameCount[32];
            std::snprintf(frameCount, sizeof frameCount, "%.3g", exact);
            timing.error = frames[i] + " lasts " + SecondsText(*durations[i]) + ", which is " + frameCount +
                           " frames at " + RateText(timing.rate) +
                           ": give durations of whole frames, or no rate and one is chosen that fits";
            // It stops at the first duration that does not fit, so the holds are incomplete.
            // Callers look at the error first.
            return timing;
        }
        timing.holds.push_back(static_cast<std::uint32_t>(numerator / denominator));
    }
    return timing;
}

FrameTiming FitFramesToSound(const std::vector<std::optional<std::uint32_t>> &durations, const SoundLength &sound,
                             const std::string &soundName, FrameRate rate)
{
    FrameTiming timing;
    timing.rate = rate;
    // Frames = samples x rate / (sample rate x scale), rounded up.
    const std::uint64_t perFrame = std::uint64_t{static_cast<std::uint32_t>(sound.sampleRate)} * rate.scale;
    // Rounded up, so no sound is cut. 441441 samples at 44100 Hz and 25/1 is 250.25 frames, which
    // becomes 251.
    const std::uint64_t total = (static_cast<std::uint64_t>(sound.samples) * rate.rate + perFrame - 1) / perFrame;
    const std::uint64_t pictures = durations.size();
    if (total < pictures) {
        timing.error = "the sound of " + soundName + " lasts " +
                       SecondsText(static_cast<std::uint64_t>(sound.samples) * 1000 / static_cast<std::uint64_t>(sound.sampleRate)) +
                       ", " + std::to_string(total) + " frames at " + RateText(rate) + ": too short for " +
                       std::to_string(pictures) + " pictures of at least a frame each; give a faster rate";
        return timing;
    }
    std::uint64_t weightSum = 0;
    for (const std::optional<std::uint32_t> &duration : durations)
        weightSum += duration.value_or(1000);
    // Each picture ends where its share of the whole ends, rounded to a
    // frame, with room kept for one frame of every picture on either side.
    std::uint64_t weightSoFar = 0, end = 0;
    for (std::uint64_t i = 0; i < pictures; ++i) {
        weightSoFar += durations[i].value_or(1000);
        const auto share = static_cast<std::uint64_t>(
            std::llround(static_cast<double>(weightSoFar) * static_cast<double>(total) / static_cast<double>(weightSum)));
        // The clamp keeps at least one frame for this picture and one for each later one. Its
        // bounds never cross, because the previous end left room for this picture and total is at
        // least pictures. With three pictures without durations over 10 frames, the ends are 3, 7
        // and 10, so the holds are 3, 4 and 3. The last share is the whole, so the holds add up to
        // total.
        const std::uint64_t next = std::clamp(share, end + 1, total - (pictures - 1 - i));
        timing.holds.push_back(static_cast<std::uint32_t>(next - end));
        end = next;
    }
    return timing;
}

// SPDX-License-Identifier: MIT
// Below the serial exports: the settings parser, opening a device by path
// (what x_ComOpen does once it has named the device), and the platform layer's
// reading of a rate set by number.
#include "platform/serial.h"
#include "serial_internal.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

using tw::serial::open_device;

constexpr intptr_t kNoPort = -1;

// Linux's code for a rate given by number; <termios.h> does not name it.
constexpr tcflag_t kRateByNumber = 0010000;

using tw::platform::FlowControl;
using tw::platform::LineSettings;
using tw::platform::Parity;
using tw::platform::StopBits;

struct ParseCase {
    const char *name;
    const char *settings;
    LineSettings line;
};

constexpr auto kOne = StopBits::one;
constexpr auto kOtherFlow = FlowControl::other;

const std::string kLongSettings = "9600,N,8,1,X," + std::string(5000, 'z');

const ParseCase kParseCases[] = {
    {"plain", "9600,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"blanks_around_fields", "9600, n, 8, 1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"even_seven_two_xon", "300,e,7,2,x", {300, Parity::even, 7, StopBits::two, FlowControl::xon_xoff}},
    {"odd_half_hardware_blanks", "600, O , 8 , 1.5 , P", {600, Parity::odd, 8, StopBits::one_and_half, FlowControl::hardware}},
    {"mark", "1200,M,5,1,X", {1200, Parity::mark, 5, kOne, FlowControl::xon_xoff}},
    {"space_lower_case_flow", "2400,s,6,2,p", {2400, Parity::space, 6, StopBits::two, FlowControl::hardware}},
    {"parity_word_first_letter", "19200,Even,8", {19200, Parity::even, 8, kOne, kOtherFlow}},
    {"unknown_parity_is_none", "19200,q,8", {19200, Parity::none, 8, kOne, kOtherFlow}},
    {"empty_baud_is_9600", ",N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"zero_baud_is_9600", "0,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"word_baud_is_9600", "abc,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"negative_baud_is_9600", "-300,N,8,1", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"signed_baud", "+2400,N,8", {2400, Parity::none, 8, kOne, kOtherFlow}},
    {"baud_digits_then_text", "2400bps,N,8", {2400, Parity::none, 8, kOne, kOtherFlow}},
    {"odd_rate", "31250,N,8", {31250, Parity::none, 8, kOne, kOtherFlow}},
    {"huge_rate_saturates", "99999999999999", {INT_MAX, Parity::none, 0, kOne, kOtherFlow}},
    {"stop_one_point_zero_is_one", "9600,N,8,1.0", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"stop_word_is_one", "9600,N,8,two", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"stop_two_with_blanks", "9600,N,8, 2 ", {9600, Parity::none, 8, StopBits::two, kOtherFlow}},
    {"stop_two_and_more_is_one", "9600,N,8,2.0", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"flow_word_first_letter", "9600,N,8,1,Xon/Xoff", {9600, Parity::none, 8, kOne, FlowControl::xon_xoff}},
    {"unknown_flow_is_other", "9600,N,8,1,none", {9600, Parity::none, 8, kOne, kOtherFlow}},
    {"fields_after_the_fifth_ignored", "115200,E,7,2,X,P,1", {115200, Parity::even, 7, StopBits::two, FlowControl::xon_xoff}},
    // A field keeps 15 characters: the last '1' of this baud is cut off.
    {"long_field_cut_to_15", "0000000000001201,N,8", {120, Parity::none, 8, kOne, kOtherFlow}},
    {"long_settings_text", kLongSettings.c_str(), {9600, Parity::none, 8, kOne, FlowControl::xon_xoff}},
    // Data bits have no default; 0 (and 264, which a byte would wrap to 8)
    // reach the platform as asked, which refuses them.
    {"missing_data_bits", "9600,N", {9600, Parity::none, 0, kOne, kOtherFlow}},
    {"empty_data_bits", "9600,N,,1", {9600, Parity::none, 0, kOne, kOtherFlow}},
    {"data_bits_264", "9600,N,264,1", {9600, Parity::none, 264, kOne, kOtherFlow}},
    {"empty_text", "", {9600, Parity::none, 0, kOne, kOtherFlow}},
    {"semicolons_are_one_field", "4800;E;8;1", {4800, Parity::none, 0, kOne, kOtherFlow}},
};

class ParseSettings : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettings, GivesTheLineSettings)
{
    const ParseCase &c = GetParam();
    const LineSettings got = tw::serial::parse_settings(c.settings);
    EXPECT_EQ(got.baud, c.line.baud);
    EXPECT_EQ(got.parity, c.line.parity);
    EXPECT_EQ(got.data_bits, c.line.data_bits);
    EXPECT_EQ(got.stop_bits, c.line.stop_bits);
    EXPECT_EQ(got.flow, c.line.flow);
}

INSTANTIATE_TEST_SUITE_P(
    Serial, ParseSettings, testing::ValuesIn(kParseCases),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(Serial, NullSettingsAreEmptySettings)
{
    const LineSettings got = tw::serial::parse_settings(nullptr);
    EXPECT_EQ(got.baud, 9600u);
    EXPECT_EQ(got.data_bits, 0);
}

TEST(Serial, DevicesThatAreNoPortFail)
{
    EXPECT_EQ(open_device("/nonexistent/tty", "9600,N,8,1", 0, 0), kNoPort);
    EXPECT_EQ(open_device("/dev/null", "9600,N,8,1", 0, 0), kNoPort);
}


// A pseudo-terminal pair whose slave the library opens by path.
class PtyByPath : public testing::Test {
protected:
    void SetUp() override
    {
        char name[128];
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
    }

    void TearDown() override
    {
        if (handle_ != kNoPort)
            x_ComClose(handle_);
        close(slave_);
        close(master_);
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    intptr_t handle_ = kNoPort;
};

// Rates without a termios code are set by number and read back through the
// termios2 interface, as the platform layer reports them.
TEST_F(PtyByPath, AnyPositiveRate)
{
    for (const unsigned rate : {31250u, 250000u, 12345u, 4000000u}) {
        const std::string settings = std::to_string(rate) + ",N,8,1";
        handle_ = open_device(path_.c_str(), settings.c_str(), 0, 0);
        ASSERT_NE(handle_, kNoPort);
        tw::platform::LineSettings got{};
        ASSERT_TRUE(tw::platform::serial_get_line(handle_, got));
        EXPECT_EQ(got.baud, rate);
        EXPECT_EQ(got.data_bits, 8);
        termios tio{};
        ASSERT_EQ(tcgetattr(slave_, &tio), 0);
        EXPECT_EQ(tio.c_cflag & CBAUD, rate == 4000000u ? B4000000 : kRateByNumber) << rate;
        x_ComClose(handle_);
        handle_ = kNoPort;
    }
}

} // namespace

// Frequency texts and their parser.
#include "foundation/Frequency.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks the conversion between a frequency in Hz and its text, in both directions. Each direction
// has a table of named cases that one test walks through, and a further test checks that the
// returned text lives in a per-thread buffer. The values 0 and 65535 stand for "auto" and
// "adaptive" both ways, and the parser reports failure as -1.
struct TextCase { const char *name; int hz; bool unit; const char *text; };
// A larger unit is used only without remainder. 1500000 is a whole number of kHz, but from 1 MHz
// up only whole MHz are shortened, so it stays in Hz.
const TextCase kTextCases[] = {
    {"zero means auto", 0, true, "auto"},
    {"adaptive without unit", 65535, false, "adaptive"},
    {"negative", -5, true, "0"},
    {"no unit", 12000, false, "12000"},
    {"whole kHz", 12000, true, "12 kHz"},
    {"largest kHz", 999000, true, "999 kHz"},
    {"not whole kHz below 1 MHz", 999999, true, "999999 Hz"},
    {"whole MHz", 50000000, true, "50 MHz"},
    {"not whole MHz", 1500000, true, "1500000 Hz"},
    {"below 1 kHz", 500, true, "500 Hz"},
    {"largest int", 2147483647, true, "2147483647 Hz"},
};

TEST(Frequency, Text)
{
    for (const TextCase &c : kTextCases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.text, GetFrequencyText(c.hz, c.unit));
    }
}

TEST(Frequency, TextBufferIsPerThread)
{
    const char *mine = GetFrequencyText(4000, true);
    std::thread([] { (void)GetFrequencyText(7000000, true); }).join();
    EXPECT_STREQ("4 kHz", mine) << "another thread must not overwrite this thread's text";
}

struct ParseCase { const char *name; const char *text; int hz; };
// 3000 MHz is 3000000000 Hz, above the largest int 2147483647, and so fails like text without a
// number.
const ParseCase kParseCases[] = {
    {"auto any case", "Auto", 0},
    {"adaptive", "ADAPTIVE", 65535},
    {"kHz with blank", "12 kHz", 12000},
    {"MHz without blank", "4MHz", 4000000},
    {"decimal comma", "1,5 MHz", 1500000},
    {"decimal point", "2.5 kHz", 2500},
    {"plain number", "2000", 2000},
    {"hexadecimal with unit", "0x10 kHz", 16000},
    {"octal", "010", 8},
    {"unit in other case", "3 mhz", 3000000},
    {"quoted", "\"6 MHz\"", 6000000},
    {"hz unit", "100 Hz", 100},
    {"no number", "fast", -1},
    {"empty", "", -1},
    {"negative is no frequency", "-5", -1},
    {"beyond 32 bits", "3000 MHz", -1},
    {"infinity is no frequency", "inf", -1},
    {"not a number", "nan kHz", -1},
};

TEST(Frequency, Parse)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hz, ParseFrequencyText(c.text));
    }
    // The cast gives the null a definite pointer type for choosing the overload.
    EXPECT_EQ(-1, ParseFrequencyText(static_cast<const char *>(nullptr)));
}

} // namespace

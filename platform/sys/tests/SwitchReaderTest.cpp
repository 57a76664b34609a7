// Numbers on a tools' command line are taken whole and in range, and the first problem is named.
#include "platform/sys/SwitchReader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SwitchReader, NumbersAreTakenWholeAndInRange) {
    struct Case {
        const char* text;
        bool taken;
        long long value;
    };
    const Case cases[] = {
        {"7", true, 7},    {"+3", true, 3},    {"-1", true, -1},   {"0", true, 0},     {"", false, 0},
        {"abc", false, 0}, {"2x", false, 0},   {" 5", false, 0},   {"5 ", false, 0},   {"-", false, 0},
        {"11", false, 0},  {"-2", false, 0},   {"99999999999999999999", false, 0},     {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 77 is a sentinel: a refused text must leave it untouched, whereas "11" and "-2" fall
        // just outside the range -1 to 10 passed below.
        long long value = 77;
        EXPECT_EQ(plat::ParseWholeNumber(c.text, -1, 10, &value), c.taken);
        EXPECT_EQ(value, c.taken ? c.value : 77) << "a refused number leaves the value as it was";
    }
    double d = 0;
    EXPECT_TRUE(plat::ParseDecimalNumber("2.5", 0, 10, &d));
    EXPECT_EQ(d, 2.5);
    // The range 0 to 10 refuses "11" and "-0.5"; "nan", "inf", the overflowing "1e999", a leading
    // blank and a trailing unit are refused as well.
    for (const char* bad : {"", "nan", "inf", "1e999", "11", "2.5s", " 1", "-0.5"})
        EXPECT_FALSE(plat::ParseDecimalNumber(bad, 0, 10, &d)) << bad;
}

TEST(SwitchReader, TheFirstProblemIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
        {{"--count", "3", "file"}, ""},
        {{"--count"}, "--count needs a value after it"},
        {{"--count", "abc"}, "--count needs a whole number from 1 to 8, not \"abc\""},
        {{"--count", "9", "--bogus"}, "--count needs a whole number from 1 to 8, not \"9\""},
        {{"--bogus", "--count", "x"}, "unknown switch \"--bogus\""},
        {{"--time", "soon"}, "--time needs a number of seconds from 0 to 60, not \"soon\""},
        {{"--time", "0.5", "extra", "more"}, "unexpected argument \"more\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        // Problem() keeps only the first problem: with "--count 9 --bogus" the count's range error
        // is reported, not the unknown switch, and reading goes on after it.
        plat::SwitchReader reader(c.args);
        int count = 0;
        double time = 0;
        std::string file;
        while (reader.More()) {
            const std::string a = reader.Take();
            // The first argument not starting with '-' becomes the file; a later one such as
            // "more" reaches RefuseUnknown and is reported as an unexpected argument rather than
            // an unknown switch.
            if (a == "--count") reader.TakeWhole(&count, 1, 8);
            else if (a == "--time") reader.TakeDecimal(&time, 0, 60, "seconds");
            else if (file.empty() && a[0] != '-') file = a;
            else reader.RefuseUnknown();
        }
        EXPECT_EQ(reader.Problem(), c.problem);
    }
}

}  // namespace

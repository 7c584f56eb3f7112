/*
 * Checks setIniValue as text in, text out: each row's result is compared whole, so blank lines,
 * line ends and untouched keys count as much as the new value.
 */
#include <gtest/gtest.h>

#include "host/ini_edit.h"

using skelmir::host::setIniValue;

namespace {

struct IniCase {
    const char* name;
    const char* before;
    const char* after;
};

TEST(SetIniValue, ReplacesAddsOrAppends) {
    // The section and key match in any case, but a replaced line takes the caller's spelling of
    // the key: "  testmode = 0" becomes "TESTMODE=1". The same key under [Other] must keep its 0.
    const IniCase cases[] = {
        {"empty file", "", "[Skelmir Arc]\nTESTMODE=1\n"},
        {"replaces in place, any case and blanks", "[skelmir arc]\nW1=x\n  testmode = 0\nSET1=1\n",
         "[skelmir arc]\nW1=x\nTESTMODE=1\nSET1=1\n"},
        {"adds at the end of its section", "[Skelmir Arc]\nW1=x\n\n[Other]\nTESTMODE=0\n",
         "[Skelmir Arc]\nW1=x\nTESTMODE=1\n\n[Other]\nTESTMODE=0\n"},
        {"appends a missing section", "[Other]\nA=1\n", "[Other]\nA=1\n\n[Skelmir Arc]\nTESTMODE=1\n"},
        {"drops later duplicates", "[Skelmir Arc]\nTESTMODE=0\nTESTMODE=0\n", "[Skelmir Arc]\nTESTMODE=1\n"},
        {"keeps CRLF line ends", "[Skelmir Arc]\r\nW1=x\r\n", "[Skelmir Arc]\r\nW1=x\r\nTESTMODE=1\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(setIniValue(c.before, "Skelmir Arc", "TESTMODE", "1"), c.after) << c.name;
    }
}

}  // namespace

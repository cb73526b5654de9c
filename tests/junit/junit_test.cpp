// The JUnit XML report as libxml2's parser reads it back; the same checks run under Wine
// against XmlLite's writer (junit_check.cpp).
#include "junit_checks.h"

#include <gtest/gtest.h>

namespace {

void expectNone(const Differences& differences) {
    for (const std::string& difference : differences) {
        ADD_FAILURE() << difference;
    }
}

class JunitFile : public ::testing::Test {
protected:
    const std::filesystem::path folder = freshFolder();
    ~JunitFile() override { std::filesystem::remove_all(folder); }
};

} // namespace

TEST(JunitXml, CountsEachResultAndWritesItsElements) {
    expectNone(countsAndForm());
}

TEST(JunitXml, TimesInSecondsWithThreeDecimals) {
    expectNone(times());
}

TEST(JunitXml, TextXmlCannotHoldIsShownAsEscapes) {
    expectNone(escaping());
}

TEST(JunitXml, EmptyPartsAreLeftOut) {
    expectNone(emptyParts());
}

TEST_F(JunitFile, WrittenWholeAndReplacedWhole) {
    expectNone(fileWrittenWhole(folder));
}

TEST_F(JunitFile, AFailedWriteSaysWhereAndLeavesNothing) {
    expectNone(failedWritesLeaveNothing(folder));
}

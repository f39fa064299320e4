/*
 * Drives FillAnaFreqTable and WriteAnaIRValues through a VectorStream whose reads, seeks and
 * writes can be made to misbehave. It checks that reads handed out in pieces still work, that
 * every stream failure becomes E_FAIL, and that a fill error takes precedence over a failed
 * write-back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "anadata/tests/HandBytes.h"
#include "anastream/AnaDataStream.h"
#include "archive/tests/TestStreams.h"
#include "QelError.h"
#include "testing/support.h"

using namespace qel::anadata;
using anadatatest::HandBytes;
using archivetest::VectorStream;

namespace {

// A 92-byte block stating two classes, as 84 + 4 * 2 gives.
std::vector<std::uint8_t> FreqStream()
{
    HandBytes h;
    h.header(28 + 16 + 92, 92, 1, 28, 28).head(28, 0, 0, 0);
    h.grow(28 + 16 + 92);
    h.u32(44, 92).u32(48, 100).f64(60, 10.0).u32(44 + 60, 2);
    return h.b;
}

// Reports success after setting counted to 3 and the two classes to 1 and 2.
LONG CountThree(FreqTableBlock& b)
{
    b.counted = 3;
    b.classes = {1, 2};
    return 0;
}

}  // namespace

TEST(AnaStreamFailures, FreqTableThroughAStreamThatReadsInPieces)
{
    // With reads returned five bytes at a time, the fill must still succeed and write the counts
    // back at block offsets 76, 80 and 84.
    VectorStream s(FreqStream());
    s.readPiece = 5;
    ASSERT_EQ(0, FillAnaFreqTable(&s, CountThree));
    HandBytes expected;
    expected.b = FreqStream();
    expected.u32(44 + 76, 3).u32(44 + 80, 1).u32(44 + 84, 2);
    EXPECT_BYTES(expected.b, s.bytes());
}

TEST(AnaStreamFailures, StreamErrorsBecomeEFail)
{
    struct Case {
        const char* name;
        std::function<void(VectorStream&)> breakIt;
    };
    const Case cases[] = {
        {"reads fail", [](VectorStream& s) { s.readBudget = 10; }},
        {"reads throw", [](VectorStream& s) { s.throwOnRead = true; }},
        {"seeks fail", [](VectorStream& s) { s.failSeek = true; }},
        {"writes fail", [](VectorStream& s) { s.failWrites = true; }},
        {"writes fall short", [](VectorStream& s) { s.shortWrites = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts that never reach the client are no success.
        VectorStream freq(FreqStream());
        c.breakIt(freq);
        EXPECT_EQ(E_FAIL, FillAnaFreqTable(&freq, CountThree));

        // The values stream starts empty and is broken the same way as the frequency stream.
        VectorStream values;
        c.breakIt(values);
        const AnaDataValue one[] = {{1.0, 2, 0}};
        EXPECT_HR(E_FAIL, WriteAnaIRValues(&values, one));
    }
}

// The fill's own error is returned even though writing the block back fails.
TEST(AnaStreamFailures, ToolErrorWinsOverAFailedWriteBack)
{
    VectorStream s(FreqStream());
    s.failWrites = true;
    EXPECT_EQ(QERR_NO_FREQ_TABLE, FillAnaFreqTable(&s, [](FreqTableBlock&) { return LONG{QERR_NO_FREQ_TABLE}; }));
}

/*
 * Checks how scanner model text is parsed into records, how a reply is matched against them, and
 * how a cache keeps the table. A record is a name line followed by a number line, which holds a
 * reply length and optionally a byte index with its expected value. Find takes the first record
 * that fits, so the order in the text matters. The parameterised tests feed text straight to
 * Parse, while the cache test goes through a real file.
 */
#include "scanner/ScannerModelTable.h"
#include "testsupport/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Builds a zeroed reply with one byte set. An index at or past the length sets nothing, and the
// defaults write 0 to byte 0, so Reply(4) is simply four zero bytes.
std::vector<std::uint8_t> Reply(std::size_t length, std::size_t index = 0, std::uint8_t value = 0)
{
    std::vector<std::uint8_t> info(length, 0);
    if (index < length) info[index] = value;
    return info;
}

struct MatchCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    const char* model; // null: no record matches
};

class ModelMatch : public ::testing::TestWithParam<MatchCase> { };

TEST_P(ModelMatch, FirstMatchingRecordNamesTheModel)
{
    // Models A and B share the length 30, and A comes first with its extra check. A reply with 12
    // at byte 5 stops at A; with 7 there it fails A and falls through to B, which checks the
    // length alone.
    const auto table = ScannerModelTable::Parse("Model A\r\n30 5 12\r\nModel B\r\n30\r\nModel C\r\n4 9 1\r\n");
    const auto found = table.Find(GetParam().reply);
    if (GetParam().model)
        EXPECT_EQ(found, GetParam().model);
    else
        EXPECT_FALSE(found);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelMatch,
                         ::testing::Values(MatchCase { "checkedByteMatches", Reply(30, 5, 12), "Model A" },
                                           MatchCase { "checkedByteDiffers", Reply(30, 5, 7), "Model B" },
                                           MatchCase { "lengthUnknown", Reply(31, 5, 12), nullptr },
                                           // Model C checks byte 9 of a 4-byte reply: never read, never a match.
                                           MatchCase { "indexBeyondTheReply", Reply(4), nullptr }),
                         [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
    const char* name;
    const char* text;
    std::vector<std::string> models;
};

class ModelFile : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ModelFile, ReadsTheRecordsItCan)
{
    const auto table = ScannerModelTable::Parse(GetParam().text);
    std::vector<std::string> models;
    for (const auto& record : table.Records()) models.push_back(record.modelName);
    EXPECT_EQ(models, GetParam().models);
}

// A bad number line costs only its own record. In "notANumber" the lines "thirty", "30 x 1" and
// "-3" drop A, B and C, yet D with 12 is still read. An index needs its value, so "30 5" is
// rejected as well.
INSTANTIATE_TEST_SUITE_P(Cases, ModelFile,
                         ::testing::Values(ParseCase { "crLf", "A\r\n30 5 12\r\nB\r\n30\r\n", { "A", "B" } },
                                           ParseCase { "noFinalLineEnd", "A\r\n30 5 12\r\nB\r\n30", { "A", "B" } },
                                           ParseCase { "crAlone", "A\r30 5 12\rB\r30\r", { "A", "B" } },
                                           ParseCase { "lfAlone", "A\n30 5 12\nB\n30\n", { "A", "B" } },
                                           ParseCase { "spacesKept", " Wide  Name \n 16 \n", { " Wide  Name " } },
                                           ParseCase { "indexWithoutValue", "A\n30 5\nB\n30\n", { "B" } },
                                           ParseCase { "notANumber", "A\nthirty\nB\n30 x 1\nC\n-3\nD\n12\n", { "D" } },
                                           ParseCase { "nameWithoutNumbers", "A\n30\nB", { "A" } },
                                           ParseCase { "empty", "", {} }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScannerModelTable, RecordsKeepTheirNumbers)
{
    const auto table = ScannerModelTable::Parse("A\n30 5 12\nB\n\t7  \n");
    // An ASSERT, because the lines below index into the records and must not run on a shorter
    // table.
    ASSERT_EQ(table.Records().size(), 2u);
    const auto& a = table.Records()[0];
    EXPECT_TRUE(a.hasCheck);
    EXPECT_EQ(a.infoLength, 30u);
    EXPECT_EQ(a.byteIndex, 5u);
    EXPECT_EQ(a.byteValue, 12u);
    EXPECT_FALSE(table.Records()[1].hasCheck);
    EXPECT_EQ(table.Records()[1].infoLength, 7u);
}

TEST(ScannerModelCache, AMissingFileIsTriedAgain)
{
    TempFolder folder;
    const auto file = folder / "scanners.dat";
    ScannerModelCache cache;
    EXPECT_EQ(cache.Lookup(file, Reply(16)), "Unknown Scanner");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next lookup reads it.
    std::ofstream(file) << "Late Model\n16\n";
    EXPECT_EQ(cache.Lookup(file, Reply(16)), "Late Model");
    // Once read, the table is kept.
    std::ofstream(file) << "Other Model\n16\n";
    // The stream above truncated the file, so "Late Model" can now come only from the table held
    // in memory.
    EXPECT_EQ(cache.Lookup(file, Reply(16)), "Late Model");
}

}

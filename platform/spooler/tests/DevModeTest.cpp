/*
 * Checks the settings record as a block of bytes, a public part of 148 bytes followed by a driver
 * part of chosen length, and the filter for stored queue options. The record tests cover creation,
 * edits through the public fields, reading back from raw bytes, and options packed into the driver
 * part. The last test runs IsQueueOption over keys that pass and keys that must not.
 */
#include "platform/DevMode.h"

#include "QueueSpooler.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

TEST(DevModeRecord, NewRecordDescribesItsOwnBlock)
{
    const DevModeRecord record("A queue with a name far longer than thirty-one characters", 7, 52);
    const DevMode fields = record.Public();
    EXPECT_EQ(record.Size(), 148u + 52u);
    EXPECT_EQ(fields.dmSize, 148);
    EXPECT_EQ(fields.dmDriverExtra, 52);
    EXPECT_EQ(fields.dmDriverVersion, 7);
    // The name is cut to 31 characters; the trailing space is the 31st.
    EXPECT_EQ(FieldText(fields.dmDeviceName), "A queue with a name far longer ");
}

TEST(DevModeRecord, FieldsCannotChangeTheSizesOfTheBlock)
{
    DevModeRecord record("p", 1, 16);
    DevMode fields = record.Public();
    // Both sizes are set to wrong values along with one ordinary field, to show that SetPublic
    // takes the width but keeps 148 and 16.
    fields.dmSize = 999;
    fields.dmDriverExtra = 4000;
    fields.dmPaperWidth = 2159;
    record.SetPublic(fields);
    EXPECT_EQ(record.Public().dmSize, 148);
    EXPECT_EQ(record.Public().dmDriverExtra, 16);
    EXPECT_EQ(record.Public().dmPaperWidth, 2159);
}

TEST(DevModeRecord, BytesFromFilesAreCheckedBeforeUse)
{
    const DevModeRecord good("p", 3, 8);
    std::vector<std::byte> bytes(good.Bytes().begin(), good.Bytes().end());

    struct Case {
        const char* what;
        long sizeChange; // bytes added to (or taken from) the block
        std::uint16_t dmSize;
        bool readable;
    };
    // A whole block is 148 + 8 = 156 bytes. Taking one byte leaves 155, which cuts the driver
    // part; 100 - 156 leaves 100, which cuts the public part. The last case has the right length
    // but claims a different public size.
    const Case cases[] = {
        { "whole record", 0, 148, true },
        { "longer block keeps only the record", 10, 148, true },
        { "driver part cut short", -1, 148, false },
        { "public part cut short", 100 - 156, 148, false },
        { "foreign public part size", 0, 156, false },
    };
    for (const Case& c : cases) {
        std::vector<std::byte> copy = bytes;
        copy.resize(copy.size() + c.sizeChange);
        if (copy.size() >= offsetof(DevMode, dmSize) + 2)
            std::memcpy(copy.data() + offsetof(DevMode, dmSize), &c.dmSize, 2);
        const auto record = DevModeRecord::FromBytes(copy);
        EXPECT_EQ(record.has_value(), c.readable) << c.what;
        if (record) {
            // The block with ten bytes added has 166, and the record read from it still has 156.
            EXPECT_EQ(record->Size(), 156u) << c.what;
        }
    }
}

TEST(DevModeRecord, QueueOptionsTravelInTheDriverPart)
{
    DevModeRecord record("p", 1, 40);
    // The keys and values take 31 of the 40 driver bytes, which leaves 9 for the packing. The
    // 60-character value further down cannot fit.
    ASSERT_TRUE(record.SetOptions({ { "MediaType", "Glossy" }, { "Resolution", "600dpi" } }));
    const auto options = record.Options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0], (std::pair<std::string, std::string> { "MediaType", "Glossy" }));
    EXPECT_EQ(options[1], (std::pair<std::string, std::string> { "Resolution", "600dpi" }));

    // Options that do not fit, or that would break the packing, are refused
    // and leave the record as it was.
    EXPECT_FALSE(record.SetOptions({ { "Key", std::string(60, 'x') } }));
    EXPECT_FALSE(record.SetOptions({ { "a=b", "c" } }));
    EXPECT_EQ(record.Options().size(), 2u);
}

TEST(QueueOptions, OnlyTheQueuesOwnSettingsPass)
{
    struct Case {
        const char* key;
        bool passes;
    };
    // Some passing keys lie close to refused ones: "MediaType" to "media", and "print-quality" to
    // the prefix "printer-".
    const Case cases[] = {
        { "MediaType", true },
        { "ColorModel", true },
        { "print-quality", true },
        { "job-hold-until", false },
        { "printer-uri", false },
        { "document-format", false },
        { "requesting-user-name", false },
        { "copies", false },
        { "PageSize", false },
        { "media", false },
        { "bad key", false },
        { "", false },
        { "semi;colon", false },
        { "output-bin", true },
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsQueueOption(c.key), c.passes) << c.key;
}

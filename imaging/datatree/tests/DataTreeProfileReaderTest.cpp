#include "imaging/DataTreeProfileReader.h"

#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

TEST(DataTreeProfileReader, AMissingRecordIsToldOnceAPrinterWithoutAFolderSaysNothing)
{
    // No data tree holds this printer: the reader finds nothing and the log
    // says why; a printer without a folder says nothing here.
    LogCapture log("copiva.data");
    std::array<std::uint8_t, 2443> record {};
    EXPECT_FALSE(ReadDataTreeProfile("INK", "KS-300", 3, record));
    EXPECT_FALSE(ReadDataTreeProfile("", "KS-300", 3, record));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    for (const char* words :
         { "no profile for scanner \"KS-300\", media 3", "INK/KS-300.dat: No such file", "the adjustments alone" })
        EXPECT_NE(lines[0].find(words), std::string::npos) << lines[0];
}

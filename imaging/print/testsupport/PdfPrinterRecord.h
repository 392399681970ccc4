#pragma once
// The PDF printer's settings records as the data tree stores them.
#include "platform/DevMode.h"
#include "platform/Spooler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<std::uint8_t> RecordBytes(const platform::DevModeRecord& record)
{
    std::vector<std::uint8_t> bytes(record.Size());
    std::memcpy(bytes.data(), record.Bytes().data(), bytes.size());
    return bytes;
}

// The PDF printer's own default record, printing at `dpi`.
inline std::vector<std::uint8_t> PdfRecordAt(int dpi)
{
    auto record = platform::ActiveSpooler().DefaultDevMode(platform::kPdfPrinterName);
    EXPECT_TRUE(record.has_value());
    if (!record) return {};
    platform::DevMode fields = record->Public();
    fields.dmPrintQuality = static_cast<std::int16_t>(dpi);
    fields.dmYResolution = static_cast<std::int16_t>(dpi);
    record->SetPublic(fields);
    return RecordBytes(*record);
}

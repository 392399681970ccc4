/*
 * Checks how DeviceCapabilities turns a spooler's paper and resolution lists into the flat byte
 * layouts callers expect. A stub spooler with fixed answers replaces a real printer, so the test
 * can compare exact offsets, and a switch makes it stop answering. The calls cover asking for the
 * count alone, filling a full buffer, filling one that is too short, and the failures that give
 * -1.
 */
#include "platform/PrinterCapabilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One printer with two resolutions and two papers, or a printer that does
// not answer.
class OnePrinterSpooler : public platform::Spooler {
public:
    // Cleared to imitate a printer that gives no lists, which is different from one that answers
    // with an empty list.
    bool answers = true;
    std::vector<platform::PrinterRecord> EnumPrinters() override { return {}; }
    std::optional<platform::PrinterRecord> GetPrinter(std::string_view) override { return std::nullopt; }
    std::string DefaultPrinterName() override { return {}; }
    std::optional<platform::DevModeRecord> DefaultDevMode(std::string_view) override { return std::nullopt; }
    bool MergeDevMode(std::string_view, platform::DevModeRecord&) override { return false; }
    bool ShowDevModeDialog(std::string_view, platform::DevModeRecord&, bool) override { return false; }
    std::optional<std::vector<platform::PaperInfo>> Papers(std::string_view name,
                                                           const platform::DevModeRecord*) override
    {
        asked = std::string(name);
        if (!answers) return std::nullopt;
        // The second name is 72 bytes long, too long for a 64-byte name slot, so it exercises the
        // cut.
        return std::vector<platform::PaperInfo> { { "A4", 2100, 2970 }, { std::string(70, 'x') + "ñ", 2159, 2794 } };
    }
    std::optional<std::vector<platform::ResolutionInfo>> Resolutions(std::string_view name,
                                                                     const platform::DevModeRecord*) override
    {
        asked = std::string(name);
        if (!answers) return std::nullopt;
        // The first pair has different values for its two axes, so swapping them on output would
        // be noticed.
        return std::vector<platform::ResolutionInfo> { { 600, 300 }, { 360, 360 } };
    }
    std::unique_ptr<platform::DeviceContext> CreateDC(std::string_view, const platform::DevModeRecord*) override
    {
        return nullptr;
    }
    // The last printer name passed to Papers or Resolutions, kept so the test can see that the
    // name is handed on unchanged.
    std::string asked;
};

// Copies the four bytes instead of casting the pointer, because a byte buffer promises no
// alignment for integers. The caller must make sure that at + 4 stays within the buffer.
std::int32_t Int32At(const std::vector<std::byte>& bytes, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(DeviceCapabilities, CountsThenItemsAndNeverBeyondTheBuffer)
{
    OnePrinterSpooler spooler;
    // An empty buffer asks for the number of items and nothing is written.
    EXPECT_EQ(platform::DeviceCapabilities(spooler, "Jet", "LPT1:", platform::DC_ENUMRESOLUTIONS, {}, nullptr), 2);
    EXPECT_EQ(spooler.asked, "Jet");
    // Two items of two 32-bit values take 2 * 8 = 16 bytes. Offset 12 is therefore the second
    // value of the second pair.
    std::vector<std::byte> pairs(16);
    EXPECT_EQ(platform::DeviceCapabilities(spooler, "Jet", "", platform::DC_ENUMRESOLUTIONS, pairs, nullptr), 2);
    EXPECT_EQ(Int32At(pairs, 0), 600);
    EXPECT_EQ(Int32At(pairs, 4), 300);
    EXPECT_EQ(Int32At(pairs, 12), 360);
    // Room for one item and a half: one is written, the rest is left.
    std::vector<std::byte> short_(12, std::byte { 0x5A });
    // The answer is still the full count of 2, so it does not tell how many items were written.
    // Byte 8 is where the second item would begin, and it must keep its fill value.
    EXPECT_EQ(platform::DeviceCapabilities(spooler, "Jet", "", platform::DC_ENUMRESOLUTIONS, short_, nullptr), 2);
    EXPECT_EQ(Int32At(short_, 0), 600);
    EXPECT_EQ(short_[8], std::byte { 0x5A });

    std::vector<std::byte> sizes(16);
    EXPECT_EQ(platform::DeviceCapabilities(spooler, "Jet", "", platform::DC_PAPERSIZE, sizes, nullptr), 2);
    EXPECT_EQ(Int32At(sizes, 0), 2100);
    EXPECT_EQ(Int32At(sizes, 12), 2794);
    // Two names in fixed slots of 64 bytes. The non-zero fill makes a missing terminator visible,
    // since "A4" would then run on into the fill.
    std::vector<std::byte> names(128, std::byte { 0x5A });
    EXPECT_EQ(platform::DeviceCapabilities(spooler, "Jet", "", platform::DC_PAPERNAMES, names, nullptr), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(names.data()), "A4");
    // A long name is cut to 63 bytes of whole characters and ended.
    const std::string second(reinterpret_cast<const char*>(names.data()) + 64);
    EXPECT_EQ(second, std::string(63, 'x'));

    // An unknown capability number gives -1 even though the printer answers.
    EXPECT_EQ(platform::DeviceCapabilities(spooler, "Jet", "", 99, {}, nullptr), -1);
    spooler.answers = false;
    for (int capability : { platform::DC_ENUMRESOLUTIONS, platform::DC_PAPERSIZE, platform::DC_PAPERNAMES })
        EXPECT_EQ(platform::DeviceCapabilities(spooler, "Mute", "", capability, pairs, nullptr), -1) << capability;
}

}

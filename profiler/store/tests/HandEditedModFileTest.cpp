#include "StoreFixture.h"

#include "imaging/DataFolderReaders.h"

#include <filesystem>

namespace {

using HandEditedModFile = StoreFixture;

// The names both programs take from one .mod.
struct ModeLists {
    std::vector<std::string> builder;
    std::vector<std::string> copier;
};

// A .mod whose last line lost its line break (edited by hand): both
// programs list that mode, and the next mode stored gets a line of its own.
TEST_F(HandEditedModFile, LastLineWithoutLineBreakIsAModeInBothPrograms)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2)));
    const auto mod = Root() / "Oficin" / "Plano .mod";
    ASSERT_EQ(FileText(mod), "Uno\r\nDos\r\n");
    std::filesystem::resize_file(mod, FileText(mod).size() - 2);

    auto lists = [&] {
        ModeLists seen;
        CProfileDatabase fresh(store_);
        for (const auto& printer : fresh.GetPrinters()) {
            CNodeList scanners, modes;
            printer->GetChildren(scanners);
            for (const auto& scanner : scanners) scanner->GetChildren(modes);
            for (const auto& mode : modes) seen.builder.push_back(mode->GetName());
        }
        PrinterCaps caps;
        EXPECT_TRUE(ReadPrinterCaps("Oficin", caps));
        EXPECT_TRUE(ReadModeNames(caps, "Plano 600"));
        for (int i = 0; i < caps.GetMediaCount(); ++i) seen.copier.push_back(caps.mediaNames[std::size_t(i)]);
        return seen;
    };
    const std::vector<std::string> two { "Uno", "Dos" };
    ModeLists before = lists();
    EXPECT_EQ(before.builder, two);
    EXPECT_EQ(before.copier, two);

    store_ = {};
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Tres", 3)));
    EXPECT_EQ(FileText(mod), "Uno\r\nDos\r\nTres\r\n");
    const std::vector<std::string> three { "Uno", "Dos", "Tres" };
    store_ = {};
    ModeLists after = lists();
    EXPECT_EQ(after.builder, three);
    EXPECT_EQ(after.copier, three);
}

// The copier reads the first 800 bytes of a .mod: a line cut there is not a
// name, while the same line at the end of a shorter file is.
TEST_F(HandEditedModFile, TheCopiersCutIsNotALastLine)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
    const auto mod = Root() / "Oficin" / "Plano .mod";
    PrinterCaps caps;
    ASSERT_TRUE(ReadPrinterCaps("Oficin", caps));
    // "Uno\r\n" and a name that runs past byte 800.
    std::ofstream(mod, std::ios::binary | std::ios::trunc) << "Uno\r\n" << std::string(900, 'x') << "\r\n";
    ASSERT_TRUE(ReadModeNames(caps, "Plano 600"));
    EXPECT_EQ(caps.GetMediaCount(), 1);
    // Exactly 800 bytes, the last line without a line break: the whole file.
    std::ofstream(mod, std::ios::binary | std::ios::trunc) << "Uno\r\n" << std::string(795, 'y');
    ASSERT_TRUE(ReadModeNames(caps, "Plano 600"));
    EXPECT_EQ(caps.GetMediaCount(), 2);
}

}

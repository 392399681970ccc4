// The source manager library as an application sees it: DSM_Entry only.

#include "twain/Twain.h"

#include "../src/ProductName.h"
#include "platform/Library.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Each test loads the library and opens the manager in SetUp, then talks to it through Manager()
// and Source(), and TearDown closes whatever is still open. The environment has to be in place
// before the library is used, so the constructor sets it.
class SourceManagerTest : public ::testing::Test {
protected:
    SourceManagerTest()
        : config_("SANE_CONFIG_DIR", Configuration().Path().c_str()),
          page_("COPIVA_SAMPLE_PAGE", (folder_ / "page.ppm").c_str())
    {
    }

    // SANE reads its configuration folder once per process.
    static const TempFolder& Configuration()
    {
        // Static, so the path in SANE_CONFIG_DIR stays the same and the folder stays in place for
        // every test in the process.
        static const TempFolder folder;
        std::ofstream(folder / "dll.conf") << "test\n";
        std::ofstream(folder / "test.conf") << "number_of_devices 1\ngeometry_max 300.0\ngeometry_quant 0.0\n";
        return folder;
    }

    void SetUp() override
    {
        library_ = platform::Library::Load(std::filesystem::path(COPIVA_TEST_WINDOWS_DIR), "TWAIN_32.DLL");
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // entry_ first.
        ASSERT_TRUE(library_) << platform::Library::LastLoadError();
        entry_ = library_->Entry<std::remove_pointer_t<DSMENTRYPROC>>("DSM_Entry");
        ASSERT_NE(entry_, nullptr);
        ASSERT_EQ(Manager(DAT_PARENT, MSG_OPENDSM, &parent_), TWRC_SUCCESS);
        EXPECT_GE(application_.Id, 1u);
    }

    void TearDown() override
    {
        // The source goes first, because the manager refuses to close while an application has a
        // source open.
        if (entry_ && source_.Id) Manager(DAT_IDENTITY, MSG_CLOSEDS, &source_);
        if (entry_) {
            EXPECT_EQ(Manager(DAT_PARENT, MSG_CLOSEDSM, &parent_), TWRC_SUCCESS);
        }
    }

    // A null destination addresses the manager itself; Source() below passes source_, which the
    // manager looks up by its Id.
    TW_UINT16 Manager(TW_UINT16 dat, TW_UINT16 msg, void* data)
    {
        return entry_(&application_, nullptr, DG_CONTROL, dat, msg, data);
    }
    TW_UINT16 Source(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data)
    {
        return entry_(&application_, &source_, dg, dat, msg, data);
    }

    // Asks the source, not the manager, so the code of a failed Manager() call does not show up
    // here.
    TW_UINT16 Condition()
    {
        TW_STATUS status {};
        Source(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }

    void OpenSampleSource()
    {
        // MSG_GETDEFAULT fills in the first device, Id 1, and MSG_OPENDS then picks the device by
        // that Id. A failed assertion leaves only this helper, not the calling test.
        source_ = {};
        ASSERT_EQ(Manager(DAT_IDENTITY, MSG_GETDEFAULT, &source_), TWRC_SUCCESS);
        ASSERT_EQ(Manager(DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
    }

    TempFolder folder_;
    ScopedEnvironment config_;
    ScopedEnvironment page_;
    std::unique_ptr<platform::Library> library_;
    DSMENTRYPROC entry_ = nullptr;
    TW_IDENTITY application_ {};
    TW_IDENTITY source_ {};
    TW_HANDLE parent_ = nullptr;
};

TEST_F(SourceManagerTest, AnswersOnlyTheOperationsItServes)
{
    OpenSampleSource();
    struct Case {
        const char* what;
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
    };
    TW_CAPABILITY capability { 0x1234, TWON_ONEVALUE, nullptr };
    for (const Case& c : { Case { "capability reset", DG_CONTROL, DAT_CAPABILITY, MSG_RESET },
                           Case { "native transfer", DG_IMAGE, 0x0104, MSG_GET },
                           Case { "unknown capability", DG_CONTROL, DAT_CAPABILITY, MSG_GET } }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Source(c.dg, c.dat, c.msg, &capability), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADCAP);
    }
}

TEST_F(SourceManagerTest, TransfersFollowTheSourceStates)
{
    OpenSampleSource();
    TW_PENDINGXFERS pending {};
    // The source is only open, state 4, so there is no transfer to end and no image to describe.
    EXPECT_EQ(Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TW_IMAGEINFO info {};
    EXPECT_EQ(Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);

    // Without its page the built-in source's feeder is empty: it is not
    // enabled, says so, and stays open for the next try.
    TW_USERINTERFACE ui { 0, 0, nullptr };
    ASSERT_EQ(Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NOMEDIA);
    TW_EVENT event {};
    // The refused enabling must leave no transfer notice behind, and disabling is out of order
    // because state 5 was not reached.
    EXPECT_EQ(Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);

    // A page of 6 x 4 pixels at 300 dpi, sent in blocks of whole rows.
    {
        std::ofstream page(folder_ / "page.ppm", std::ios::binary);
        page << "P6\n6 4\n255\n";
        // 72 bytes whose values equal their positions, so a single byte in a buffer tells where in
        // the page it came from.
        for (int i = 0; i < 6 * 4 * 3; ++i) page.put(static_cast<char>(i));
    }
    TW_IMAGELAYOUT layout {};
    // The frame is in inches: 0.02 x 300 dpi is 6 pixels and 4/300 x 300 is 4 rows, the whole
    // page.
    layout.Frame = { ToFix32(0), ToFix32(0), ToFix32(0.02), ToFix32(4.0 / 300) };
    EXPECT_EQ(Source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    ASSERT_EQ(Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    // The application gave a null parent window, so the ready notice is fetched by asking with an
    // empty event.
    EXPECT_EQ(Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
    ASSERT_EQ(Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 6);
    EXPECT_EQ(info.ImageLength, 4);
    EXPECT_EQ(info.BitsPerPixel, 24);
    std::uint8_t buffer[40] {};
    TW_IMAGEMEMXFER block {};
    // A row takes 6 x 3 = 18 bytes, so 17 is one too few.
    block.Memory = { TWMF_APPOWNS | TWMF_POINTER, 17, buffer };
    EXPECT_EQ(Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &block), TWRC_FAILURE) << "a buffer smaller than a row";
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    // 40 bytes hold two whole rows, 36 bytes, and the last 4 stay unused. The refused call before
    // must not have consumed any rows.
    block.Memory.Length = sizeof buffer;
    EXPECT_EQ(Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &block), TWRC_SUCCESS);
    EXPECT_EQ(block.Rows, 2u);
    EXPECT_EQ(block.BytesPerRow, 18u);
    EXPECT_EQ(block.BytesWritten, 36u);
    EXPECT_EQ(buffer[35], 35);
    // The block with the last rows itself returns TWRC_XFERDONE; it starts at row 2, hence at byte
    // 2 x 18 = 36.
    EXPECT_EQ(Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &block), TWRC_XFERDONE);
    EXPECT_EQ(block.YOffset, 2u);
    EXPECT_EQ(buffer[0], 36);
    EXPECT_EQ(Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    // No further image is pending, so the source can be disabled at once.
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
}

TEST_F(SourceManagerTest, ClosingTheManagerWithAnOpenSourceIsRefused)
{
    OpenSampleSource();
    // The refusal keeps the application registered, so TearDown can still close the source and
    // then the manager.
    EXPECT_EQ(Manager(DAT_PARENT, MSG_CLOSEDSM, &parent_), TWRC_FAILURE);
}

TEST(ProductNameTest, NamesFitTheFieldAndNameNoPath)
{
    // Both names are in use, so another "Flat" has to become "Flat (3)".
    const std::vector<std::string> taken { "Flat", "Flat (2)" };
    struct Case {
        const char* wanted;
        const char* expected;
    };
    for (const Case& c :
         { Case { "Noname frontend-tester", "Noname frontend-tester" }, Case { "Flat", "Flat (3)" },
           Case { "../../etc/passwd", ".-.-etc-passwd" }, Case { "a\\b:c*d", "a-b-c-d" }, Case { "", "Scanner" },
           Case { "..", "Scanner" },
           Case { "A very long product name that never ends at all", "A very long product name that nev" } }) {
        SCOPED_TRACE(c.wanted);
        const std::string name = twain_dsm::MakeProductName(c.wanted, taken);
        EXPECT_EQ(name, c.expected);
        // The identity's text fields have 34 bytes, which leaves 33 for the name and one for the
        // closing zero.
        EXPECT_LE(name.size(), 33u);
        EXPECT_EQ(name.find(".."), std::string::npos);
    }
}

}

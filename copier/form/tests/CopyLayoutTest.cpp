/*
 * Checks how CopyLayout keeps the crop and zoom in CScanArea in step with the printed image in
 * PrinterDevice. A test calls PrinterOf to set up a fake printer of a given paper size, builds the
 * layout over both objects, sets a crop, page rectangle or zoom, and reads the outcome back from
 * those objects. PrinterOf must come first, because printer_ is empty until then and the layout
 * takes its address.
 */
#include "CopyLayout.h"

#include "FakeSpooler.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// A printer whose whole page is printable: its maximum image is its paper.
class CopyLayoutTest : public ::testing::Test {
protected:
    CopyLayoutTest() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }

    PrinterDevice& PrinterOf(double widthInches, double heightInches)
    {
        auto& desk = spooler_.Add("Desk", "Maker Desk 200", "usb://maker/desk");
        // Captures the sizes by value, since the function outlives this call's parameters. For 8.5
        // by 11 inches it gives 2550 by 3300 dots and 216 by 279 millimetres.
        desk.geometry = [=](const platform::DevMode*) {
            FakeSpooler::Geometry g;
            g.offsetX = g.offsetY = 0;
            g.physicalWidth = static_cast<int>(widthInches * 300);
            g.physicalHeight = static_cast<int>(heightInches * 300);
            g.horzSize = static_cast<int>(widthInches * 25.4 + 0.5);
            g.vertSize = static_cast<int>(heightInches * 25.4 + 0.5);
            return g;
        };
        platform::WriteProfileString("windows", "device", "Desk,winspool,usb://maker/desk");
        printer_.emplace(PrinterDataReaders {}, &spooler_);
        return *printer_;
    }

    DoubleRect Crop() const
    {
        DoubleRect crop;
        scanArea_.GetCropRect(crop);
        return crop;
    }
    DoubleRect Image() const
    {
        DoubleRect image;
        printer_->GetImageRect(image);
        return image;
    }

    // Order matters: windows_ is built from the path of folder_, and printer_ points to spooler_,
    // so it must be destroyed first.
    TempFolder folder_;
    ScopedEnvironment windows_;
    FakeSpooler spooler_;
    std::optional<PrinterDevice> printer_;
    CScanArea scanArea_;
};

TEST_F(CopyLayoutTest, ZoomIsKeptWithinFiftyAndTwoHundred)
{
    PrinterOf(8.5, 11.0);
    CopyLayout layout(&scanArea_, &*printer_);
    layout.SetImageRect({ 0, 0, 4, 4 });
    for (auto [asked, stored] : { std::pair { 30u, 50u }, { 250u, 200u }, { 125u, 125u } }) {
        layout.SetZoom(asked);
        EXPECT_EQ(scanArea_.GetZoom(), stored) << asked;
        EXPECT_DOUBLE_EQ(Image().Width(), 4 * stored / 100.0) << asked;
    }
}

TEST_F(CopyLayoutTest, AZoomTooLargeForThePageCutsTheCropInstead)
{
    const double maximum = PrinterOf(8.0, 8.0).GetMaxImageWidth();
    ASSERT_NEAR(maximum, 8.0, 0.01);
    CopyLayout layout(&scanArea_, &*printer_);
    layout.SetImageRect({ 0, 0, 4, 5 });
    // At 200 per cent the 4 by 5 crop would need 8 by 10 inches on an 8 by 8 page.
    layout.SetZoom(200);
    EXPECT_EQ(scanArea_.GetZoom(), 200u);
    EXPECT_NEAR(Image().Width(), maximum, 1e-9);
    EXPECT_NEAR(Image().Height(), printer_->GetMaxImageHeight(), 1e-9);
    // The crop is cut to what fits, rounded down to hundredths.
    EXPECT_NEAR(Crop().Width(), 4.0, 0.011);
    EXPECT_NEAR(Crop().Height(), 4.0, 0.011);
    // Rounding to the nearest hundredth could push the enlarged crop past the page, so this bound
    // allows no such excess.
    EXPECT_LE(Crop().Height() * 2, printer_->GetMaxImageHeight() + 1e-9);
}

TEST_F(CopyLayoutTest, APageRectangleTakesTheZoomThatFitsBothSides)
{
    PrinterOf(8.5, 11.0);
    CopyLayout layout(&scanArea_, &*printer_);
    layout.SetImageRect({ 0, 0, 4, 4 });
    // The sides allow 6 / 4 = 150 and 4 / 4 = 100 per cent; the smaller one wins.
    layout.SetPageRect({ 0, 0, 6, 4 });
    EXPECT_EQ(scanArea_.GetZoom(), 100u);
    EXPECT_DOUBLE_EQ(Image().Width(), 4.0);
    EXPECT_DOUBLE_EQ(Image().Height(), 4.0);
}

TEST_F(CopyLayoutTest, ZoomsRoundAtOneHalf)
{
    PrinterOf(8.5, 11.0);
    CopyLayout layout(&scanArea_, &*printer_);
    layout.SetImageRect({ 0, 0, 4, 4 });
    struct Case {
        double pageWidth;
        unsigned zoom;
    };
    // 3.98 / 4 is 99.5 per cent, 3.9796 / 4 is 99.49.
    for (const Case& c : { Case { 3.98, 100 }, Case { 3.9796, 99 }, Case { 5.0, 125 } }) {
        // A height of 8 would allow 200 per cent, so the width alone decides the zoom here.
        layout.SetPageRect({ 0, 0, c.pageWidth, 8 });
        EXPECT_EQ(scanArea_.GetZoom(), c.zoom) << c.pageWidth;
    }
}

TEST_F(CopyLayoutTest, ACropWithNoWidthOrHeightKeepsTheZoom)
{
    PrinterOf(8.5, 11.0);
    CopyLayout layout(&scanArea_, &*printer_);
    layout.SetImageRect({ 0, 0, 4, 4 });
    layout.SetZoom(150);
    // Left and right are both 1, so dividing a page width by this crop's width would divide by
    // zero.
    layout.SetImageRect({ 1, 1, 1, 3 });
    EXPECT_EQ(scanArea_.GetZoom(), 150u);
    layout.SetImageRect({ 0, 0, 4, 4 });
    // An empty page would ask for 0 per cent; only the permitted range is required of the result.
    layout.SetPageRect({ 0, 0, 0, 0 });
    EXPECT_GE(scanArea_.GetZoom(), 50u);
    EXPECT_LE(scanArea_.GetZoom(), 200u);
}

}

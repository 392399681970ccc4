/*
 * Exercises the bitmap combo, its drop button and the pop-up list, through direct calls and
 * through simulated mouse and key events. The ComboWidget fixture opens the pop-up by pressing the
 * combo's face. The end of a list is reported later, from the event loop, so the tests wait for
 * the signal or for the pop-up to go before they check the result. Rows carry plain integers, some
 * of which are addresses of strings that must outlive the pop-up.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>

#include "CBitmapCombo.h"
#include "CDropList.h"
#include "SkinTestSupport.h"
#include "testsupport/TestPictures.h"

TEST(PlaceDropList, OpensUnderItsButtonWithinTheScreen)
{
    // Under the button, y is the anchor's top plus its height: 100 + 17 = 117. At x 700 the list
    // would end at 904, so it starts at 800 - 204 = 596. At y 560 it would end at 560 + 17 + 102 =
    // 679, past 600, so it moves above the button, to 560 - 102 = 458. At y 481 it ends at exactly
    // 600, which still fits.
    const QSize screen(800, 600);
    const struct {
        QRect anchor;
        QSize list;
        QPoint at;
    } cases[] = {
        { { 100, 100, 204, 17 }, { 204, 102 }, { 100, 117 } },
        { { 700, 100, 204, 17 }, { 204, 102 }, { 596, 117 } }, // moved left to end at the right edge
        { { 100, 560, 204, 17 }, { 204, 102 }, { 100, 458 } }, // opens above
        { { 650, 560, 204, 17 }, { 204, 102 }, { 596, 458 } },
        { { 100, 481, 204, 17 }, { 204, 102 }, { 100, 498 } }, // ends exactly at the bottom: still under
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceDropList(c.anchor, c.list, screen), c.at) << c.anchor.x() << "," << c.anchor.y();
}

TEST(BitmapCombo, ProgrammingInterface)
{
    CBitmapCombo combo;
    // An empty combo answers 0 here, not -1, so only GetCount tells it from one whose first item
    // is selected.
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.AddString(QStringLiteral("[Automático]")), 0);
    EXPECT_EQ(combo.AddString(QStringLiteral("Carta")), 1);
    EXPECT_EQ(combo.AddString(QStringLiteral("A4")), 2);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.Face().GetCaption(), QStringLiteral("Carta"));
    // With three items, 3 is the first index past the end. A refused index must leave both the
    // selection and the caption as they were.
    for (int bad : { 3, -1 }) {
        EXPECT_EQ(combo.SetCurSel(bad), -1);
        EXPECT_EQ(combo.GetCurSel(), 1);
        EXPECT_EQ(combo.Face().GetCaption(), QStringLiteral("Carta"));
    }
    EXPECT_EQ(combo.SetItemData(2, 42), 2);
    EXPECT_EQ(combo.SetItemData(3, 1), -1);
    EXPECT_EQ(combo.GetItemData(2), 42u);
    // A bad index reads as 0, which a caller can't tell from an item whose data is 0.
    EXPECT_EQ(combo.GetItemData(7), 0u);
    // "Carta" is at index 1, before the starting index 2, so a forward search misses it.
    EXPECT_EQ(combo.SelectString(2, QStringLiteral("Carta")), -1) << "no wrap-around";
    EXPECT_EQ(combo.SelectString(0, QStringLiteral("carta")), -1) << "case-sensitive";
    // A match also becomes the selection, which the deletion further down relies on.
    EXPECT_EQ(combo.SelectString(0, QStringLiteral("A4")), 2);
    QString text = QStringLiteral("unchanged");
    EXPECT_EQ(combo.GetLBText(5, text), -1);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    // The result is the length of the text: ten letters and two brackets.
    EXPECT_EQ(combo.GetLBText(0, text), 12);
    EXPECT_EQ(text, QStringLiteral("[Automático]"));
    // Deleting the selected item keeps the index and the caption.
    EXPECT_EQ(combo.DeleteString(2), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(combo.Face().GetCaption(), QStringLiteral("A4"));
    // Two items remain, so index 2 is now past the end although GetCurSel still answers 2.
    EXPECT_EQ(combo.DeleteString(2), -1);
    // Long texts are kept as the combo shows them.
    combo.AddString(QString(100, QLatin1Char('x')));
    // The deletion left two items, so the long text was added at index 2.
    combo.GetLBText(2, text);
    EXPECT_EQ(text.size(), ComboItem::kMaxText);
}

TEST(BitmapDropButton, CaptionIsCutTo255)
{
    CBitmapDropButton button;
    button.SetCaption(QString(300, QLatin1Char('a')));
    EXPECT_EQ(button.GetCaption().size(), 255);
    button.SetCaption(QString());
    EXPECT_TRUE(button.GetCaption().isEmpty());
}

// Shows a host window with one combo on it, whose face is 17 pixels high. The host is the combo's
// parent and deletes it, so the plain pointer needs no clean-up.
class ComboWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ShowAndWait();
        combo = new CBitmapCombo(&host);
        combo->SetBitmaps(236, 0, 237, 0);
        combo->SizeToBitmap();
        combo->move(34, 23);
        combo->show();
    }
    void Fill(int count)
    {
        // The captions count from "Papel 0", so a row's number and its index are the same.
        for (int i = 0; i < count; ++i) combo->AddString(QStringLiteral("Papel %1").arg(i));
        combo->SetCurSel(0);
    }
    // The press alone opens the pop-up; the release completes the click on the face. The result is
    // null when no pop-up of this type is open, so callers assert on it before use.
    CDropListBitmap* Open()
    {
        QTest::mousePress(&combo->Face(), Qt::LeftButton, {}, QPoint(100, 8));
        QTest::mouseRelease(&combo->Face(), Qt::LeftButton, {}, QPoint(100, 8));
        return dynamic_cast<CDropListBitmap*>(combo->Face().GetPopup());
    }
    PressRecordingHost host;
    CBitmapCombo* combo = nullptr;
};

TEST_F(ComboWidget, ChoosingARowSelectsItAndNotifies)
{
    Fill(3);
    QSignalSpy changes(combo, &CBitmapCombo::selChange);
    CDropListBitmap* popup = Open();
    ASSERT_NE(popup, nullptr);
    CDropListBox* list = popup->List();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->CurrentSelection(), -1) << "opens with no row selected";
    EXPECT_EQ(*reinterpret_cast<const QString*>(list->RowData(2)), QStringLiteral("Papel 2"));
    // The pop-up starts right under the 17-pixel face, and three rows of 17 pixels make its height
    // of 51.
    EXPECT_EQ(popup->geometry(), QRect(combo->mapToGlobal(QPoint(0, 17)), QSize(204, 51)));
    list->Move({ 50, 20 }); // hover lights the row up
    EXPECT_EQ(list->CurrentSelection(), 1);
    // Rows are 17 pixels high, so y 40 falls in row 2, while the hover at y 20 was in row 1.
    list->Press({ 50, 40 });
    list->Release({ 50, 40 });
    EXPECT_TRUE(WaitFor([&] { return changes.count() == 1; }));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->Face().GetCaption(), QStringLiteral("Papel 2"));
    EXPECT_EQ(combo->Face().GetPopup(), nullptr) << "the button destroys the pop-up";
}

TEST_F(ComboWidget, EndingWithoutAChoiceStillNotifiesButAnEmptyComboDoesNot)
{
    Fill(2);
    QSignalSpy changes(combo, &CBitmapCombo::selChange);
    // Three ways to end without a choice: Escape, a release far below the list, and Return while
    // no row is lit. The combo notifies after each of them, though its selection stays at 0.
    const std::vector<std::function<void(CDropListBox*)>> cancels = {
        [](CDropListBox* list) { QTest::keyClick(list, Qt::Key_Escape); },
        [](CDropListBox* list) {
            list->Press({ 50, 5 });
            list->Release({ 50, 500 });
        },
        [](CDropListBox* list) { QTest::keyClick(list, Qt::Key_Return); }, // nothing selected: -1
    };
    int expected = 0;
    for (const auto& cancel : cancels) {
        CDropListBitmap* popup = Open();
        ASSERT_NE(popup, nullptr);
        // The count grows by one per round because the spy lives through the whole loop.
        const int want = ++expected;
        cancel(popup->List());
        EXPECT_TRUE(WaitFor([&] { return changes.count() == want; }));
        EXPECT_EQ(combo->GetCurSel(), 0);
        // The signal can arrive while the pop-up still exists. A press at that moment would open
        // no new list, so the next round must wait for it to go.
        EXPECT_TRUE(WaitFor([&] { return combo->Face().GetPopup() == nullptr; }));
    }
    // This combo is a local child of the host. It is destroyed at the end of the test body, before
    // the fixture's host, so the host doesn't delete it a second time.
    CBitmapCombo empty(&host);
    empty.show();
    QSignalSpy none(&empty, &CBitmapCombo::selChange);
    QTest::mousePress(&empty.Face(), Qt::LeftButton, {}, QPoint(5, 5));
    auto* popup = empty.Face().GetPopup();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup->List(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return empty.Face().GetPopup() == nullptr; }));
    // Lets a late notification arrive first; otherwise the count of zero would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(ComboWidget, SixRowsShowWithScrollArrows)
{
    Fill(9);
    CDropListBitmap* popup = Open();
    ASSERT_NE(popup, nullptr);
    // Nine items are cut to six visible rows, 102 pixels in all.
    EXPECT_EQ(popup->height(), 6 * 17);
    CDropListBox* list = popup->List();
    QImage shot = Grab(*popup);
    // Looks for a black arrow pixel 6 pixels from the right edge: 12 pixels down the row for the
    // up arrow, 5 for the down arrow. It reads shot by reference, so a new grab must be stored
    // there before the next probe.
    auto arrowAt = [&](int rowTop, bool up) {
        const int r = 204, probeY = up ? rowTop + 17 - 5 : rowTop + 5;
        return shot.pixel(r - 6, probeY) == qRgb(0, 0, 0);
    };
    EXPECT_FALSE(arrowAt(0, true)) << "not scrolled yet";
    EXPECT_TRUE(arrowAt(5 * 17, false)) << "rows remain below";
    list->SetSelection(8);
    shot = Grab(*popup);
    // Selecting row 8 scrolls just far enough to make it the last of six rows, so the top one is 8
    // - 5 = 3.
    EXPECT_EQ(list->TopIndex(), 3);
    EXPECT_TRUE(arrowAt(0, true));
    EXPECT_FALSE(arrowAt(5 * 17, false)) << "the last row shows";
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return combo->Face().GetPopup() == nullptr; }));
}

TEST(BitmapDropList, MissingRowBitmapKeepsTheDefaultRowSize)
{
    CBitmapDropList list;
    // Bitmap 9999 can't be loaded, so the row keeps its default size of 100 by 20 instead of
    // shrinking to nothing.
    list.LoadBitmaps(9999, 0);
    EXPECT_EQ(list.GetListWidth(), 100);
    EXPECT_EQ(list.GetRowHeight(), 20);
    CDropListBitmap popup;
    popup.SetItemBitmaps(9999, 0);
    const QString caption = QStringLiteral("fila");
    // The row stores the address of the caption, not its text, so the string must outlive the
    // pop-up.
    popup.AppendItem(reinterpret_cast<quintptr>(&caption));
    popup.Popup(nullptr, QRect(10, 10, 100, 20), true);
    EXPECT_EQ(popup.size(), QSize(100, 20));
}

TEST(DropList, SelectItemBeforeAndAfterTheWindow)
{
    CDropListBitmap popup;
    for (quintptr v : { 5u, 7u, 5u }) popup.AppendItem(v);
    // No list exists yet, so the choice is only remembered. The value 5 is at indexes 0 and 2, and
    // the later one wins.
    EXPECT_EQ(popup.SelectItem(5), 2) << "the last match";
    EXPECT_EQ(popup.CurrentIndex(), 2);
    EXPECT_EQ(popup.SelectItem(9), -1);
    // The failed search for 9 didn't clear the remembered index, so the new list opens with row 2
    // selected.
    popup.Popup(nullptr, QRect(0, 0, 10, 10), true);
    EXPECT_EQ(popup.List()->CurrentSelection(), 2);
    EXPECT_EQ(popup.SelectItem(7), 1);
    EXPECT_EQ(popup.List()->CurrentSelection(), 1);
    EXPECT_EQ(popup.SelectItem(9), -1);
    EXPECT_EQ(popup.List()->CurrentSelection(), 1);
}

// Opening the pop-up again while its list is open replaces the list: the
// first one goes, and its end, even one already posted, is never reported;
// the new list's end is.
TEST(DropList, PopupAgainDeletesTheOpenListFirst)
{
    PressRecordingHost host;
    host.ShowAndWait();
    const QString captions[] = { QStringLiteral("Carta"), QStringLiteral("A4"), QStringLiteral("Legal") };
    // Covers both moments for reopening: before the first list's end has been delivered, and
    // after.
    for (const bool firstEndedAlready : { false, true }) {
        SCOPED_TRACE(firstEndedAlready ? "the first list's end reported" : "the first list's end still posted");
        CDropListBitmap popup;
        for (const QString& caption : captions) popup.AppendItem(reinterpret_cast<quintptr>(&caption));
        QSignalSpy choices(&popup, &CDropList::dropChoice);
        const QRect anchor(host.mapToGlobal(QPoint(10, 10)), QSize(204, 17));
        popup.Popup(&host, anchor, true);
        // A QPointer turns null when its object is deleted, so it can be tested after the second
        // Popup, when a plain pointer would dangle.
        QPointer<CDropListBox> first = popup.List();
        ASSERT_FALSE(first.isNull());
        first->SetSelection(0);
        // Only posts the end. The signal comes once events run, so without the wait below it is
        // still pending when the pop-up opens again.
        first->EndList(true);
        if (firstEndedAlready) {
            ASSERT_TRUE(WaitFor([&] { return choices.count() == 1; }));
        }
        // 0 when the first end is still pending, 1 when it was delivered; the later counts build
        // on this.
        const int before = static_cast<int>(choices.count());

        popup.Popup(&host, anchor, true);
        EXPECT_TRUE(first.isNull()) << "the first list is deleted";
        EXPECT_EQ(popup.findChildren<CDropListBox*>().size(), 1);
        CDropListBox* second = popup.List();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->Count(), 3);
        // Gives a leftover end from the first list its chance to arrive, so that the unchanged
        // count means it was dropped.
        QCoreApplication::processEvents();
        EXPECT_EQ(choices.count(), before) << "nothing from the first list";

        second->SetSelection(2);
        second->EndList(true);
        ASSERT_TRUE(WaitFor([&] { return choices.count() == before + 1; }));
        EXPECT_EQ(choices.back().at(0).toInt(), 2);
        // Runs the loop once more to catch a second report of the same end.
        QCoreApplication::processEvents();
        EXPECT_EQ(choices.count(), before + 1);
    }
}

TEST_F(ComboWidget, EachUseSendsTwoCommandsAndASecondPressOpensNoSecondList)
{
    Fill(2);
    std::vector<bool> windowAtCommand;
    // Records at each notification whether the pop-up window exists, which captures the order of
    // events as well as their number.
    QObject::connect(&combo->Face(), &CDropButton::notify,
                     [&] { windowAtCommand.push_back(combo->Face().PopupWindowExists()); });
    CDropListBitmap* popup = Open();
    ASSERT_NE(popup, nullptr);
    QTest::mousePress(&combo->Face(), Qt::LeftButton, {}, QPoint(100, 8));
    EXPECT_EQ(combo->Face().GetPopup(), popup) << "still the one list";
    // A bare double-click event is sent because QTest's own double click would add further presses
    // and releases.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(100, 8), QPointF(100, 8), Qt::LeftButton, Qt::LeftButton,
                      {});
    QApplication::sendEvent(&combo->Face(), &twice);
    EXPECT_EQ(combo->Face().GetPopup(), popup);
    QTest::keyClick(popup->List(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return combo->Face().GetPopup() == nullptr; }));
    // The first notification comes before the window is created, the second at the list's end
    // while the window still exists. The extra press and the double click in between add none.
    EXPECT_EQ(windowAtCommand, (std::vector<bool> { false, true }));
}

TEST_F(ComboWidget, TheHighlightFollowsThePointerInAndOutOfTheList)
{
    Fill(3);
    CDropListBitmap* popup = Open();
    ASSERT_NE(popup, nullptr);
    CDropListBox* list = popup->List();
    // Counts nearly white pixels in the columns where the caption is drawn. More than five mean
    // light text, the sign of a highlighted row; the exact number depends on the font.
    auto captionIsInverted = [&](int row) {
        const QImage shot = Grab(*list);
        int light = 0;
        for (int y = row * 17; y < row * 17 + 17; ++y)
            for (int x = 60; x < 140; ++x) light += QColor(shot.pixel(x, y)).lightness() > 230;
        return light > 5;
    };
    list->Move({ 50, 25 });
    EXPECT_TRUE(list->Tracking());
    EXPECT_TRUE(captionIsInverted(1));
    // The list is 51 pixels high, so y 400 is far below it, while y 25 is in row 1.
    list->Move({ 50, 400 });
    EXPECT_FALSE(list->Inside());
    EXPECT_FALSE(captionIsInverted(1)) << "outside the list: no highlight";
    list->Move({ 50, 25 });
    EXPECT_TRUE(captionIsInverted(1));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return combo->Face().GetPopup() == nullptr; }));
}

namespace {

// The plain pop-up with rows that are white blocks.
class PlainRows : public CDropListBox {
protected:
    void DrawBitmap(QPainter& painter, const QRect& row, quintptr, bool) override { painter.fillRect(row, Qt::white); }
};

class PlainDropList : public CDropList {
protected:
    CDropListBox* CreateList() override { return new PlainRows; }
};

}

// The base pop-up shows every row, its list at (4, 4) inside a window 10
// pixels larger, and paints a sunken frame around it.
TEST(DropList, PlainPopUpFramesAllItsRows)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    PlainDropList popup;
    for (quintptr v = 1; v <= 8; ++v) popup.AddItem(v);
    popup.Popup(nullptr, QRect(10, 10, 100, 20), true);
    // Eight rows of 20 pixels make 160, and the frame adds 10 both ways. The window opens at the
    // anchor's bottom, 10 + 20 = 30.
    EXPECT_EQ(popup.size(), QSize(110, 170));
    EXPECT_EQ(popup.pos(), QPoint(10, 30));
    EXPECT_EQ(popup.List()->geometry(), QRect(4, 4, 100, 160));
    EXPECT_EQ(popup.List()->VisibleRows(), 8);

    const QImage shot = popup.grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(TestPicturePath("plain-drop-list").string())));
    const QPalette& colours = popup.palette();
    const int w = 110, h = 170;
    // The points sit where the lines meet, to fix which colour owns a corner. The dark top line
    // runs through to x 107 and the light right edge starts one pixel below it; at the bottom left
    // the light line takes the corner.
    const struct {
        QPoint at;
        QPalette::ColorRole role;
    } frame[] = {
        { { 2, h - 4 }, QPalette::Dark },   { { 2, 2 }, QPalette::Dark },
        { { w - 3, 2 }, QPalette::Dark },   { { 3, h - 5 }, QPalette::Shadow },
        { { w - 4, 3 }, QPalette::Shadow }, { { 2, h - 3 }, QPalette::Light },
        { { w - 3, 3 }, QPalette::Light },  { { w - 4, h - 3 }, QPalette::Light },
        { { 0, 0 }, QPalette::Button },     { { w - 1, h - 1 }, QPalette::Button },
    };
    // The alpha byte is masked off because only the colours matter.
    for (const auto& f : frame)
        EXPECT_EQ(shot.pixel(f.at) & 0xFFFFFF, colours.color(f.role).rgb() & 0xFFFFFF) << f.at.x() << "," << f.at.y();
    EXPECT_EQ(QColor(shot.pixel(50, 50)), QColor(Qt::white)) << "the rows";

    // Near the screen's corner the window, frame included, stays on it.
    PlainDropList corner;
    for (quintptr v = 1; v <= 3; ++v) corner.AddItem(v);
    // Three rows make a window of 110 by 70. It doesn't fit under the anchor, so it ends at the
    // anchor's top and at the screen's right edge.
    corner.Popup(nullptr, QRect(screen.width() - 50, screen.height() - 30, 100, 20), true);
    EXPECT_EQ(corner.pos(), QPoint(screen.width() - 100 - 10, screen.height() - 30 - 10 - 60));
}

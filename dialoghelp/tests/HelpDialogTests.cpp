/*
 * Checks the help dialogs, the frame geometry, the library's entry points and the mapping of
 * Windows flags to Qt options. Probe derives from each dialog type to set its ids and reach
 * protected members, and MakeProbe hides their differing constructor arguments, so that the typed
 * tests run unchanged on all four. The DoHelp tests record help requests through a hook instead of
 * opening a window.
 */
#include "relievo/Relievo.h"

#include "platform/WinHelp.h"
#include "testsupport/TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// A help dialog as a program derives it: its help context id, its fallback
// help button, and the protected geometry made reachable.
template <class Dialog> class Probe : public Dialog {
public:
    // The two ids come first; whatever follows goes to the dialog's own constructor.
    template <class... Args>
    explicit Probe(unsigned helpId, unsigned buttonId, Args&&... args)
        : Dialog(std::forward<Args>(args)...), helpId_(helpId)
    {
        // The base depends on a template parameter, so its members are found only through this.
        this->m_helpButtonId = buttonId;
    }
    unsigned GetHelpId_u() override { return helpId_; }
    using CHelpAssist::GetHelpPos;
    using CHelpAssist::InHelpBtn;
    void SetButtonSize(int width, int height)
    {
        this->m_buttonWidth = width;
        this->m_buttonHeight = height;
    }
    void Own(std::unique_ptr<QObject> object) { this->m_ownedObject = std::move(object); }

private:
    unsigned helpId_;
};

// Declared without a body: a dialog type without a specialisation below fails to link.
template <class Dialog> std::unique_ptr<Probe<Dialog>> MakeProbe(unsigned helpId, unsigned buttonId);
template <> std::unique_ptr<Probe<CHelpDialog>> MakeProbe(unsigned helpId, unsigned buttonId)
{
    // The unsigned 131 selects the constructor that takes a template id, which makes 131 the help
    // context until initialisation.
    return std::make_unique<Probe<CHelpDialog>>(helpId, buttonId, 131u, nullptr);
}
template <> std::unique_ptr<Probe<CHelpFileDialog>> MakeProbe(unsigned helpId, unsigned buttonId)
{
    return std::make_unique<Probe<CHelpFileDialog>>(helpId, buttonId, true);
}
template <> std::unique_ptr<Probe<CHelpFontDialog>> MakeProbe(unsigned helpId, unsigned buttonId)
{
    return std::make_unique<Probe<CHelpFontDialog>>(helpId, buttonId);
}
template <> std::unique_ptr<Probe<CHelpPrintDialog>> MakeProbe(unsigned helpId, unsigned buttonId)
{
    // False asks for the full print dialog, not the setup-only one.
    return std::make_unique<Probe<CHelpPrintDialog>>(helpId, buttonId, false);
}

// A hidden, disabled push button that stands for the dialog's fallback help.
QPushButton* AddHelpButton(QDialog& dialog, unsigned id)
{
    // The dialog is the parent and deletes the button, so callers must not keep the pointer longer
    // than the dialog.
    auto* button = new QPushButton(QStringLiteral("Ayuda"), &dialog);
    relievo::SetControlId(*button, id);
    button->setEnabled(false);
    // Needed although the dialog is not shown: a child of a hidden parent does not count as
    // isHidden until it is hidden explicitly.
    button->hide();
    return button;
}

template <class Dialog> class EveryHelpDialog : public ::testing::Test {
};
using HelpDialogs = ::testing::Types<CHelpDialog, CHelpFileDialog, CHelpFontDialog, CHelpPrintDialog>;
TYPED_TEST_SUITE(EveryHelpDialog, HelpDialogs);

// Two buttons differ only in their id, 1003 and 1004, so the test also shows that just the
// configured one is revealed.
TYPED_TEST(EveryHelpDialog, SubclassFailedShowsTheFallbackHelpButton)
{
    auto dialog = MakeProbe<TypeParam>(77, 1003);
    QPushButton* button = AddHelpButton(*dialog, 1003);
    QPushButton* other = AddHelpButton(*dialog, 1004);
    dialog->OnInitDialog();

    // A posted event belongs to the queue, which deletes it, so it must come from the heap. It is
    // delivered in processEvents.
    QCoreApplication::postEvent(dialog.get(), new relievo::SubclassFailedEvent(1, 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->isEnabled());
    // Tests isHidden and not isVisible, since the dialog is never shown and none of its children
    // can be visible.
    EXPECT_FALSE(button->isHidden());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(other->isHidden());
}

TYPED_TEST(EveryHelpDialog, SubclassFailedWithoutAHelpButtonChangesNothing)
{
    // Button id 0 means there is no fallback button, so the existing button 1003 must stay
    // untouched.
    auto dialog = MakeProbe<TypeParam>(77, 0);
    QPushButton* button = AddHelpButton(*dialog, 1003);
    dialog->OnInitDialog();

    relievo::SubclassFailedEvent event;
    // sendEvent delivers at once and does not take the event over, so it may live on the stack.
    QCoreApplication::sendEvent(dialog.get(), &event);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isHidden());
}

TYPED_TEST(EveryHelpDialog, InitSetsTheDialogsHelpContextAndNothingFailedYet)
{
    // The help id differs from the template id 131, so the expected value can only come from
    // GetHelpId_u.
    auto dialog = MakeProbe<TypeParam>(4711, 0);
    dialog->OnInitDialog();
    EXPECT_EQ(dialog->HelpContextId(), 4711u);
    EXPECT_EQ(dialog->DidSubclassFail(), 0);
}

TYPED_TEST(EveryHelpDialog, TheOwnedObjectDiesOnceWithTheDialog)
{
    auto dialog = MakeProbe<TypeParam>(0, 0);
    auto owned = std::make_unique<QObject>();
    // The spy is attached before the pointer is moved into the dialog, as owned is empty
    // afterwards. A count of 1 rules out both a leak and a second deletion.
    QSignalSpy destroyed(owned.get(), &QObject::destroyed);
    dialog->Own(std::move(owned));
    dialog.reset();
    EXPECT_EQ(destroyed.count(), 1);
}

// The framework's initialisation answers FALSE when a control already took
// the focus; only the file dialog passes that answer on.
TEST(HelpDialogInit, OnlyTheFileDialogPassesOnTheFrameworksAnswer)
{
    auto help = MakeProbe<CHelpDialog>(1, 0);
    auto file = MakeProbe<CHelpFileDialog>(1, 0);
    auto font = MakeProbe<CHelpFontDialog>(1, 0);
    auto print = MakeProbe<CHelpPrintDialog>(1, 0);
    // The third element runs the probe's own OnInitDialog and the last is the answer expected once
    // a control has the focus. The lambdas refer to the probes, which have to outlive the table.
    const std::vector<std::tuple<const char*, QDialog*, std::function<bool()>, bool>> cases = {
        { "help", help.get(), [&] { return help->OnInitDialog(); }, true },
        { "file", file.get(), [&] { return file->OnInitDialog(); }, false },
        { "font", font.get(), [&] { return font->OnInitDialog(); }, true },
        { "print", print.get(), [&] { return print->OnInitDialog(); }, true },
    };
    for (const auto& [name, dialog, init, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(init()); // nothing took the focus yet
        auto* edit = new QLineEdit(dialog);
        edit->setFocus();
        // Checks the precondition: without a focused control the second call would answer true for
        // the file dialog too. The dialog remembers its focus widget even while hidden.
        ASSERT_EQ(dialog->focusWidget(), edit);
        EXPECT_EQ(init(), expected);
    }
}

TEST(HelpDialogInit, AnUnfocusedDialogInitialisesToTrueWhenItFirstShows)
{
    auto dialog = MakeProbe<CHelpDialog>(9, 0);
    auto* edit = new QLineEdit(dialog.get());
    (void)edit;
    EXPECT_EQ(dialog->HelpContextId(), 131u); // the template's id until the dialog says otherwise
    // Showing the dialog runs its initialisation, which replaces 131 by the probe's 9.
    dialog->show();
    EXPECT_EQ(dialog->HelpContextId(), 9u);
    EXPECT_TRUE(MakeProbe<CHelpDialog>(9, 0)->OnInitDialog());
}

// Sets up a small help folder and a hook that keeps the requests, so that DoHelp can be followed
// up to the page it chooses.
class DoHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the folder named after the help file is created, with an index and a page for
        // context 4711; muestra.hlp itself does not exist.
        std::filesystem::create_directories(folder_.Path() / "muestra");
        std::ofstream(folder_.Path() / "muestra" / "index.html") << "<html></html>";
        std::ofstream(folder_.Path() / "muestra" / "context-4711.html") << "<html></html>";
        platform::SetApplicationHelpFile((folder_.Path() / "muestra.hlp").string());
        // The hook holds a pointer to this fixture and must be removed before the fixture goes.
        // Answering true reports the request as handled.
        platform::SetHelpHook([this](const platform::HelpRequest& request) {
            requests_.push_back(request);
            return true;
        });
    }
    void TearDown() override
    {
        // The hook and the application object outlive the test, so both are reset to keep later
        // tests from seeing this folder or calling into a destroyed fixture.
        platform::SetHelpHook({});
        qApp->setProperty("copivaHelpFile", QVariant());
    }

    TempFolder folder_;
    std::vector<platform::HelpRequest> requests_;
};

// DoHelp stops at id 0 before it reaches the platform call, so the hook is not called.
TEST_F(DoHelpTest, HelpIdZeroOpensNothing)
{
    auto dialog = MakeProbe<CHelpDialog>(0, 0);
    dialog->OnInitDialog();
    dialog->DoHelp();
    EXPECT_TRUE(requests_.empty());
}

TEST_F(DoHelpTest, AHelpIdOpensTheApplicationsHelpAtThatContext)
{
    auto dialog = MakeProbe<CHelpFileDialog>(4711, 0);
    dialog->OnInitDialog();
    dialog->DoHelp();
    // An assertion that ends the test, because the lines after it read the first element.
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].command, platform::HELP_CONTEXT);
    EXPECT_EQ(requests_[0].data, 4711u);
    EXPECT_EQ(requests_[0].page, folder_.Path() / "muestra" / "context-4711.html");
}

// Caption button geometry: the classic dialog frame (3 x 3) and border (1 x 1).
TEST(HelpButtonPlace, AFixedDialog300WideWithA10PixelButton)
{
    auto dialog = MakeProbe<CHelpDialog>(0, 0);
    // A fixed size makes the frame style thin, so the 1 pixel border counts: x is 300 - 10 - 3 - 1
    // = 286 and y is 3 + 1 = 4.
    dialog->setFixedSize(300, 120);
    // Moves the frame away from the screen's origin, so that a hit test that forgot to subtract
    // the corner would fail.
    dialog->move(40, 30);
    dialog->SetButtonSize(10, 8);
    dialog->OnInitDialog();

    QPoint position;
    dialog->GetHelpPos(position);
    EXPECT_EQ(position, QPoint(286, 4));

    const QPoint corner = dialog->frameGeometry().topLeft();
    EXPECT_TRUE(dialog->InHelpBtn(corner + QPoint(286, 4)));
    // The last pixel inside: 286 + 10 - 1 = 295 and 4 + 8 - 1 = 11.
    EXPECT_TRUE(dialog->InHelpBtn(corner + QPoint(295, 11)));
    EXPECT_FALSE(dialog->InHelpBtn(corner + QPoint(296, 4)));  // the right edge is outside
    EXPECT_FALSE(dialog->InHelpBtn(corner + QPoint(290, 12))); // and the bottom edge
    EXPECT_FALSE(dialog->InHelpBtn(corner + QPoint(285, 4)));
}

TEST(HelpButtonPlace, FrameStylesMoveTheButton)
{
    // Thick frame (4, 5) and border (1, 2) differ in x and y, so mixing up the axes or the two
    // kinds of edge changes a result.
    const relievo::FrameMetrics metrics { 3, 3, 4, 5, 1, 2 };
    struct Case {
        relievo::FrameStyle style;
        QPoint expected;
    };
    // Each style lists modal frame, thick frame and caption. With both frames the widths add up: x
    // is 300 - 10 - (3 + 4) = 283 and y is 3 + 5 = 8. Without the modal frame only the edge
    // counts.
    const Case cases[] = {
        { { true, false, true }, { 300 - 10 - 4, 3 + 2 } },
        { { true, true, true }, { 300 - 10 - 7, 3 + 5 } },
        { { false, true, true }, { 300 - 10 - 4, 5 } },
        { { false, false, true }, { 300 - 10 - 1, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(relievo::HelpButtonPosition(c.style, metrics, 300, 10), c.expected)
            << c.style.modalFrame << c.style.thickFrame;

    // A plain dialog may be resized, so its frame is thick; setFixedSize makes minimum and maximum
    // equal, which removes that but leaves the modal frame.
    QDialog resizable;
    EXPECT_TRUE(relievo::FrameStyleOf(resizable).thickFrame);
    resizable.setFixedSize(200, 100);
    EXPECT_FALSE(relievo::FrameStyleOf(resizable).thickFrame);
    EXPECT_TRUE(relievo::FrameStyleOf(resizable).modalFrame);
}

// A mix-in over memory full of junk, to see what its constructor sets.
class JunkProbe : public CHelpAssist {
public:
    int DidSubclassFail() override { return 0; }
    std::uint16_t Word() const { return m_word; }
    QSize ButtonSize() const { return { m_buttonWidth, m_buttonHeight }; }
    unsigned ButtonId() const { return m_helpButtonId; }
    QDialog* Dialog() const { return m_dialog; }
};

TEST(HelpAssist, StartsWithNothingSetAndCannotBeCopied)
{
    // Checked when the test is compiled: the help mix-in must not be copied, whereas its simpler
    // counterpart may be.
    static_assert(!std::is_copy_constructible_v<CHelpAssist>);
    static_assert(!std::is_copy_assignable_v<CHelpAssist>);
    static_assert(std::is_copy_constructible_v<C3dAssist>);

    // Placement new needs storage aligned for the object, which a plain byte array does not
    // promise.
    alignas(JunkProbe) unsigned char memory[sizeof(JunkProbe)];
    std::fill(std::begin(memory), std::end(memory), 0xab);
    // Written without parentheses on purpose: with them the memory would first be zeroed, and a
    // member the constructor forgets would still look set.
    auto* probe = new (memory) JunkProbe;
    EXPECT_EQ(probe->Word(), 0u);
    EXPECT_EQ(probe->ButtonSize(), QSize(0, 0));
    EXPECT_EQ(probe->ButtonId(), 0u);
    EXPECT_EQ(probe->Dialog(), nullptr);
    // The storage is a local array, so the destructor is called by hand and nothing is deleted.
    probe->~JunkProbe();
}

TEST(HelpAssist, GetBitmapSizeAnswersTheBitmapsSize)
{
    // The using declaration makes the inherited function public; it is then called without an
    // object.
    struct Bitmap : public JunkProbe {
        using CHelpAssist::GetBitmapSize;
    };
    QSize size;
    Bitmap::GetBitmapSize(QPixmap(18, 14), size);
    EXPECT_EQ(size, QSize(18, 14));
}

TEST(Library, InitialisesOnceAndAnswersItsModule)
{
    // The second call below must not register another event number; the type read between the two
    // calls has to stay the same.
    InitRelievoDLL();
    const QEvent::Type type = relievo::WmSubclassFailed();
    InitRelievoDLL();
    EXPECT_EQ(relievo::WmSubclassFailed(), type);
    EXPECT_GE(type, QEvent::User);
    EXPECT_EQ(relievo::SubclassFailedEvent().type(), type);

    Dl_info info {};
    // Looks up another function of the same library, whose base address must equal the handle
    // C3DGetInstance_h answers.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&InitRelievoDLL), &info), 0);
    EXPECT_NE(C3DGetInstance_h(), nullptr);
    EXPECT_EQ(C3DGetInstance_h(), info.dli_fbase);
}

TEST(CommonDialogs, FlagsAndFiltersReachTheQtDialogs)
{
    // The filter ends in a single bar, which leaves an odd, empty fifth part that is ignored. The
    // first description keeps its own parenthesis; the second gets "(*.* *)" added.
    C3dFileDialog open(true, QStringLiteral("ptn"), {}, relievo::OFN_FILEMUSTEXIST,
                       QStringLiteral("Perfiles (*.ptn)|*.ptn|Todos los archivos|*.*;*|"));
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open.defaultSuffix(), QStringLiteral("ptn"));
    EXPECT_EQ(open.nameFilters(),
              QStringList({ QStringLiteral("Perfiles (*.ptn)"), QStringLiteral("Todos los archivos (*.* *)") }));

    EXPECT_TRUE(open.testOption(QFileDialog::DontUseNativeDialog)); // its controls are there to add to
    C3dFileDialog many(true, {}, {}, relievo::OFN_ALLOWMULTISELECT, {});
    EXPECT_EQ(many.fileMode(), QFileDialog::ExistingFiles);
    // Without flags a save dialog does not ask before overwriting; the next one sets the flag and
    // does.
    C3dFileDialog save(false, {}, {}, 0, {});
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(save.testOption(QFileDialog::DontConfirmOverwrite));
    C3dFileDialog saveAsking(false, {}, {}, relievo::OFN_OVERWRITEPROMPT, {});
    EXPECT_FALSE(saveAsking.testOption(QFileDialog::DontConfirmOverwrite));

    // A null font leaves the dialog's current font alone, and only the fixed pitch bit matters for
    // the option tested.
    C3dFontDialog fixed(nullptr, relievo::CF_SCREENFONTS | relievo::CF_FIXEDPITCHONLY);
    EXPECT_TRUE(fixed.testOption(QFontDialog::MonospacedFonts));

    // No flag forbids page ranges here; setup-only mode alone leaves the option out.
    C3dPrintDialog setup(true, 0);
    EXPECT_FALSE(setup.testOption(QAbstractPrintDialog::PrintPageRange));
    // Only the selection is switched off, so the page range must remain.
    C3dPrintDialog print(false, relievo::PD_NOSELECTION);
    EXPECT_TRUE(print.testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_FALSE(print.testOption(QAbstractPrintDialog::PrintSelection));
}

}

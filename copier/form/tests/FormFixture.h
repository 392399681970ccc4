/*
 * Gives each form test a temporary Windows folder, a fake spooler with one printer and a shown
 * frame around the form's view. The order in the constructor matters: the printer and its profile
 * entry exist, and the settings are published, before the frame and the view are made. The
 * destructor drops the frame first and withdraws the settings after it.
 */
#pragma once
// A copier form inside its frame, over a private Windows folder and a made-up
// printer, shown on the offscreen platform.
#include "CMainFrame.h"
#include "CTovrinView.h"
#include "FakeSpooler.h"
#include "SkinTestSupport.h"
#include "imaging/CopySettings.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class WindowsFolderTest : public ::testing::Test {
protected:
    WindowsFolderTest() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }
    // Declared before windows_, because members are built in declaration order and windows_ takes
    // its path from this folder.
    TempFolder folder_;
    ScopedEnvironment windows_;
};

class FormTest : public WindowsFolderTest {
protected:
    FormTest() : useSpooler_(spooler_)
    {
        spooler_.Add("Desk", "Maker Desk 200", "usb://maker/desk");
        platform::WriteProfileString("windows", "device", "Desk,winspool,usb://maker/desk");
        SetCopySettings(&settings_);
        frame_ = std::make_unique<CMainFrame>();
        view_ = new CTovrinView(settings_, {});
        frame_->SetView(view_);
        view_->OnInitialUpdate();
        frame_->show();
        (void)QTest::qWaitForWindowExposed(frame_.get());
    }
    ~FormTest() override
    {
        frame_.reset();
        SetCopySettings(nullptr);
    }

    template <class T> T* Control(const char* name) const
    {
        T* control = view_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    FakeSpooler spooler_;
    platform::ScopedSpoolerForTesting useSpooler_;
    CopySettings settings_;
    std::unique_ptr<CMainFrame> frame_;
    CTovrinView* view_ = nullptr;
};

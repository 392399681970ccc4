#include "CTovrinApp.h"

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CTovrinDoc.h"
#include "CTovrinView.h"
#include "imaging/CopySettings.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/WinHelp.h"
#include "relievo/Relievo.h"

#include <QApplication>

namespace {

// Beside the copier's other files in the Windows folder, so that all
// instances on the machine that share it see one lock.
std::filesystem::path InstanceLockFile() { return platform::WindowsDirectory() / "tovrin40.lock"; }

} // namespace

CTovrinApp::CTovrinApp() = default;

CTovrinApp::~CTovrinApp() { ExitInstance(); }

bool CTovrinApp::InitInstance()
{
    instanceLock_ = platform::InstanceLock::TryAcquire(InstanceLockFile());
    if (!instanceLock_) return false;
    settings_ = std::make_unique<CopySettings>();
    SetCopySettings(settings_.get());
    InitRelievoDLL();
    platform::SetApplicationHelpFile((platform::ProgramDirectory() / "duplix.hlp").string());
    document_ = std::make_unique<CTovrinDoc>(*settings_);
    frame_ = std::make_unique<CMainFrame>();
    auto* view = new CTovrinView(*settings_, [this](CAboutDlg* dialog) { SetAboutDlg(dialog); });
    frame_->SetView(view);
    QObject::connect(frame_->AboutAction(), &QAction::triggered, frame_.get(), [this] { OnAppAbout(); });
    view->OnInitialUpdate();
    frame_->show();
    return true;
}

CTovrinView* CTovrinApp::View() const { return frame_ ? frame_->View() : nullptr; }

int CTovrinApp::ExitInstance()
{
    // The frame and view go first (they use the settings), then the
    // document, which writes the settings while they still exist.
    aboutDlg_ = nullptr;
    frame_.reset();
    document_.reset();
    if (settings_) {
        SetCopySettings(nullptr);
        settings_.reset();
    }
    instanceLock_.reset();
    return 0;
}

int CTovrinApp::Run()
{
    if (!InitInstance()) return ExitInstance();
    QApplication::exec();
    return ExitInstance();
}

void CTovrinApp::OnAppAbout()
{
    if (aboutDlg_) aboutDlg_->exec();
}

#include "CTovrinApp.h"

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CTovrinDoc.h"
#include "CTovrinView.h"
#include "imaging/CopySettings.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/ProcessFiles.h"
#include "platform/Profile.h"
#include "platform/WinHelp.h"
#include "relievo/Relievo.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

constexpr const char* kLockFailureText = "Copiva no se puede iniciar: no se puede crear su archivo de bloqueo.";
constexpr const char* kSaveFailureText = "No se pudieron guardar los ajustes de Copiva:";

// Work files of earlier runs that were killed before they could remove them:
// INI work files in the Windows folder, copy caches and print work files in
// the temporary folder. Only files of processes that are gone.
void RemoveLeftovers()
{
    platform::RemoveIniLeftovers(platform::WindowsDirectory());
    const std::filesystem::path temp = platform::TempDirectory();
    if (temp.empty()) return;
    platform::RemoveFilesOfGoneProcesses(
        temp, [](std::string_view name) { return platform::ProcessOfFile(name, platform::kTempFileStems); });
}

} // namespace

CTovrinApp::CTovrinApp() = default;

CTovrinApp::~CTovrinApp() { ExitInstance(); }

bool CTovrinApp::InitInstance()
{
    startFailure_.clear();
    endRequested_ = false;
    auto lock = platform::InstanceLock::TryAcquireForFolder("tovrin40", platform::WindowsDirectory());
    if (!lock) {
        startFailure_ = lock.Reason();
        return false;
    }
    // Another instance runs: this one ends without a word.
    instanceLock_ = std::move(*lock);
    if (!instanceLock_) return false;
    RemoveLeftovers();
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
    // An end asked for while a box of the start was up: the window never
    // opens.
    if (!endRequested_) frame_->show();
    return true;
}

CTovrinView* CTovrinApp::View() const { return frame_ ? frame_->View() : nullptr; }

int CTovrinApp::ExitInstance()
{
    // A job still running ends first, while the whole window is there for
    // its last steps. Then the settings are written and the next instance
    // may start at once; the window goes last (a scanner listing still
    // running is not waited for).
    aboutDlg_ = nullptr;
    if (CTovrinView* view = View()) view->EndJobs();
    SaveSettings();
    if (frame_) frame_->hide();
    document_.reset();
    instanceLock_.reset();
    frame_.reset();
    if (settings_) {
        SetCopySettings(nullptr);
        settings_.reset();
    }
    return 0;
}

int CTovrinApp::Run()
{
    if (!InitInstance()) {
        const int code = startFailure_.empty() ? 0 : 1;
        ExitInstance();
        if (code != 0) {
            std::fprintf(stderr, "tovrin40: cannot make the single-instance lock %s\n", startFailure_.c_str());
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Copiva"), QString::fromUtf8(kLockFailureText),
                            QMessageBox::Ok);
            box.setDetailedText(QString::fromStdString(startFailure_));
            box.exec();
        }
        return code;
    }
    if (!endRequested_) QApplication::exec();
    return ExitInstance();
}

void CTovrinApp::SaveSettings()
{
    if (!document_) return;
    const auto saved = document_->Close();
    if (saved) return;
    std::fprintf(stderr, "tovrin40: the settings were not saved: %s\n", saved.Reason().c_str());
    // The session ending does not wait for a box.
    if (endRequested_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Copiva"),
                    QString::fromUtf8(kSaveFailureText) + QStringLiteral("\n") + QString::fromStdString(saved.Reason()),
                    QMessageBox::Ok);
    box.exec();
}

void CTovrinApp::RequestEnd()
{
    endRequested_ = true;
    if (CTovrinView* view = View()) view->CancelJobs();
    // Every event loop ends, a box's too (quit would end only the main one,
    // and only while it runs).
    QCoreApplication::exit(0);
}

void CTovrinApp::OnAppAbout()
{
    if (aboutDlg_) aboutDlg_->exec();
}

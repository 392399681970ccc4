/*
 * Builds the fixed-size top window around one form and keeps the two in step. The constructor
 * makes the help menu and sets the spooler priority; SetView then installs the form and ties its
 * resize and busy signals to the frame. While the form is busy, the menu bar is disabled and a
 * close is refused.
 */
#include "CMainFrame.h"

#include "CResourceDib.h"
#include "CTovrinView.h"
#include "SkinBitmapIds.h"
#include "platform/Profile.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Copiva"));
    setWindowIcon(QPixmap::fromImage(LoadResourceIcon(kProgramIcon)));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Ayuda"));
    helpIndex_ = help->addAction(QString::fromUtf8("Índice"));
    help->addSeparator();
    about_ = help->addAction(QStringLiteral("&Acerca de..."));
    // The help file is looked for again at each opening of the menu, so the entry follows a file
    // that came or went since SetView.
    connect(help, &QMenu::aboutToShow, this, [this] {
        if (view_) helpIndex_->setEnabled(view_->HelpFilePresent());
    });
    SetSpoolerPriority(Low);
}

CMainFrame::~CMainFrame()
{
    // This must come before the base destructor, which deletes the central widget.
    if (view_) view_->EndJobs();
}

bool CMainFrame::SetSpoolerPriority(int priority)
{
    static const char* const names[] = { "high", "medium", "low" };
    // The clamp keeps the index inside the table: 7 writes "low" and -1 writes "high".
    const auto written = platform::WriteProfileEntry("spooler", "priority", names[std::clamp(priority, 0, 2)]);
    if (written) return true;
    // The first write to the Windows folder: where it fails, the details say
    // which file or folder and why.
    std::fprintf(stderr, "tovrin40: cannot set the print manager priority: %s\n", written.Reason().c_str());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Warning: Can not set the print manager priority"), QMessageBox::Ok);
    box.setDetailedText(QString::fromStdString(written.Reason()));
    box.exec();
    return false;
}

void CMainFrame::SetView(CTovrinView* view)
{
    view_ = view;
    setCentralWidget(view);
    helpIndex_->setEnabled(view->HelpFilePresent());
    connect(helpIndex_, &QAction::triggered, view, &CTovrinView::OnHelpIndex);
    connect(view, &CTovrinView::formResized, this, &CMainFrame::ResizeParentToFit);
    connect(view, &CTovrinView::busyChanged, this, &CMainFrame::OnBusyChanged);
    ResizeParentToFit();
}

void CMainFrame::ResizeParentToFit()
{
    if (!view_) return;
    layout()->invalidate();
    layout()->activate();
    // The form's size is taken as it stands and only the menu's height is added: a form of 600 by
    // 400 under a menu of 22 gives 600 by 422.
    setFixedSize(view_->width(), view_->height() + menuBar()->sizeHint().height());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (view_ && view_->IsBusy())
        event->ignore();
    else
        QMainWindow::closeEvent(event);
}

void CMainFrame::OnBusyChanged(bool busy) { menuBar()->setEnabled(!busy); }

/*
 * Sets up the copier's window around one form, the view handed over in SetView, and lets that form
 * steer it. The view's resize signal makes the frame take a new fixed size, and its busy signal
 * locks the menu bar. The pointer to the view empties itself when the view is deleted, so the code
 * tests it before use outside SetView.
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
    connect(help, &QMenu::aboutToShow, this, [this] {
        if (view_) helpIndex_->setEnabled(view_->HelpFilePresent());
    });
    SetSpoolerPriority(Low);
}

CMainFrame::~CMainFrame()
{
    // Done here because the base class deletes the central widget only later, when this class's
    // part of the frame is already gone.
    if (view_) view_->EndJobs();
}

bool CMainFrame::SetSpoolerPriority(int priority)
{
    static const char* const names[] = { "high", "medium", "low" };
    // A value out of range takes the nearest name: 7 writes "low" and -1 writes "high".
    if (platform::WriteProfileString("spooler", "priority", names[std::clamp(priority, 0, 2)])) return true;
    QMessageBox::warning(nullptr, QStringLiteral("Warning"),
                         QStringLiteral("Warning: Can not set the print manager priority"));
    return false;
}

void CMainFrame::SetView(CTovrinView* view)
{
    view_ = view;
    setCentralWidget(view);
    // The view is used without a check, so it must not be null.
    helpIndex_->setEnabled(view->HelpFilePresent());
    connect(helpIndex_, &QAction::triggered, view, &CTovrinView::OnHelpIndex);
    connect(view, &CTovrinView::formResized, this, &CMainFrame::ResizeParentToFit);
    connect(view, &CTovrinView::busyChanged, this, &CMainFrame::OnBusyChanged);
    ResizeParentToFit();
}

void CMainFrame::ResizeParentToFit()
{
    if (!view_) return;
    // The layout's cached sizes are dropped and worked out anew before the frame is fixed to the
    // view's size.
    layout()->invalidate();
    layout()->activate();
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

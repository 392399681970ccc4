/*
 * Shows the copy error box with a fixed reason while a timer reads and accepts it, then checks
 * what the box showed and what was logged.
 */
#include "CopyErrorBox.h"

#include "testsupport/LogCapture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kReason
    = "la impresora rechazó el documento: no se puede escribir /home/ana/Documents/Copiva/Copiva "
      "Print.pdf: Not a directory";

}

TEST(CopyErrorBox, IsTheSpanishExclamationBoxCaptionedCopivaWithTheReasonAsDetails)
{
    QString text, caption, details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
    // The box is modal: it is read and closed from inside its own loop.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come before the box is up; the timer then simply fires again 5 ms later.
        if (!box) return;
        closer.stop();
        seen = true;
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        details = box->detailedText();
        box->accept();
    });
    // Started ahead of the call below, which does not return until the box is closed.
    closer.start();
    LogCapture log("copiva.copy");
    ShowCopyErrorBox(nullptr, kReason);
    ASSERT_TRUE(seen);
    EXPECT_EQ(text, QString::fromUtf8("Error al escribir datos del escáner en la impresora."));
    EXPECT_EQ(caption, QStringLiteral("Copiva"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(details.toStdString(), kReason);
    // The log line puts "copy failed: " before the reason, while the details hold the reason
    // alone.
    EXPECT_EQ(log.Lines(), std::vector<std::string> { std::string("copy failed: ") + kReason });
}

#include "CopyErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

TEST(CopyErrorBox, IsTheSpanishExclamationBoxCaptionedCopiva)
{
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
    // The box is modal: it is read and closed from inside its own loop.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        closer.stop();
        seen = true;
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->accept();
    });
    closer.start();
    ShowCopyErrorBox(nullptr);
    ASSERT_TRUE(seen);
    EXPECT_EQ(text, QString::fromUtf8("Error al escribir datos del escáner en la impresora."));
    EXPECT_EQ(caption, QStringLiteral("Copiva"));
    EXPECT_EQ(icon, QMessageBox::Warning);
}

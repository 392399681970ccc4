#include "CopyErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kReason = "the printer refused the document: cannot write /home/ana/Documents/Copiva/Copiva "
                                "Print.pdf: Not a directory";

// What reached Qt's log in the copy's category while it lived.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::Record); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Record(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && std::string_view(context.category) == "copiva.copy")
            Lines().push_back(message.toStdString());
    }
    QtMessageHandler previous_;
};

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
        if (!box) return;
        closer.stop();
        seen = true;
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        details = box->detailedText();
        box->accept();
    });
    closer.start();
    LogCapture::Lines().clear();
    {
        LogCapture log;
        ShowCopyErrorBox(nullptr, kReason);
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(text, QString::fromUtf8("Error al escribir datos del escáner en la impresora."));
    EXPECT_EQ(caption, QStringLiteral("Copiva"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(details.toStdString(), kReason);
    EXPECT_EQ(LogCapture::Lines(), std::vector<std::string> { std::string("copy failed: ") + kReason });
}

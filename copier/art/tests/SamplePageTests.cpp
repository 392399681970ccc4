#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <cstdlib>

// The bundled sample page that the scanners scan by default: a binary P6 of
// the whole bed at 300 dpi with a letter-size document at its top-left.
TEST(SamplePage, IsTheWholeBedWithTheDocumentOnIt)
{
    // The test program sits in the build tree's tests folder, beside bin/.
    const char* programDir = std::getenv("COPIVA_BUILD_PROGRAM_DIR");
    const QString folder = programDir ? QString::fromLocal8Bit(programDir)
                                      : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    QFile file(folder + QStringLiteral("/samplepage.ppm"));
    if (!file.exists()) GTEST_SKIP() << "the sample page target has not been built";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(15);
    EXPECT_EQ(header, QByteArray("P6\n2550 3510\n25"));
    EXPECT_EQ(file.size(), qint64(sizeof("P6\n2550 3510\n255\n")) - 1 + qint64(2550) * 3510 * 3);
    file.close();
    QImage page(file.fileName());
    ASSERT_EQ(page.size(), QSize(2550, 3510));
    // The bed below the 11-inch document is white; the document's paper is not.
    EXPECT_EQ(page.pixel(1275, 3450), qRgb(255, 255, 255));
    EXPECT_NE(page.pixel(1275, 3250), qRgb(255, 255, 255));
    // The first colour patch is pure red.
    EXPECT_EQ(page.pixel(300 + 111, 2400 + 111), qRgb(255, 0, 0));
}

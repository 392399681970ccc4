// The copier's artwork generator: writes the skin's bitmaps and their .qrc,
// the bundled sample page, or the contact sheet of the whole skin.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

#include "ArtCatalog.h"

namespace {

// Returns 1 so that a caller can report an error and leave with the exit status in one statement.
int Fail(const QString& what)
{
    std::fprintf(stderr, "copiva_art: %s\n", qPrintable(what));
    return 1;
}

QImage StoredForm(const art::ArtEntry& entry)
{
    QImage image = entry.draw();
    if (entry.kind == art::ArtKind::Cursor) {
        // The PNG writer saves these texts inside the file, so the hot spot travels with the
        // cursor picture.
        image.setText(QStringLiteral("hotx"), QString::number(entry.hotSpot.x()));
        image.setText(QStringLiteral("hoty"), QString::number(entry.hotSpot.y()));
    }
    return image;
}

int WriteBitmaps(const QString& outDir)
{
    QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/copier\">\n");
    for (const auto& entry : art::Catalog()) {
        // The same relative path serves on disk and in the .qrc, which is written to outDir
        // because its entries are resolved from its own folder. Entry 223 becomes bitmaps/223.png.
        const QString rel
            = art::ResourceFolder(entry.kind) + QLatin1Char('/') + QString::number(entry.id) + QStringLiteral(".png");
        const QString path = outDir + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QImage image = StoredForm(entry);
        // The first picture of the wrong size ends the run before the resource list is written;
        // pictures saved earlier stay on disk.
        if (image.size() != entry.size) return Fail(QStringLiteral("%1 drawn at the wrong size").arg(entry.id));
        if (!image.save(path, "PNG")) return Fail(QStringLiteral("cannot write %1").arg(path));
        qrc += QStringLiteral("    <file>%1</file>\n").arg(rel);
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    // The list comes last and replaces the old one only on commit. commit also fails after an
    // earlier write error, so the write itself needs no check.
    QSaveFile file(outDir + QStringLiteral("/copier_art.qrc"));
    if (!file.open(QIODevice::WriteOnly)) return Fail(QStringLiteral("cannot write the resource list"));
    file.write(qrc.toUtf8());
    return file.commit() ? 0 : Fail(QStringLiteral("cannot write the resource list"));
}

// Binary P6: written whole into a temporary file and renamed, so a reader
// never finds half a page.
int WriteSamplePage(const QString& path)
{
    // RGB888 stores red, green and blue as one byte each, the order P6 expects.
    const QImage page = art::DrawSamplePage().convertToFormat(QImage::Format_RGB888);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Fail(QStringLiteral("cannot write %1").arg(path));
    file.write(QStringLiteral("P6\n%1 %2\n255\n").arg(page.width()).arg(page.height()).toLatin1());
    // QImage pads its rows to four bytes, so only width * 3 bytes are written: for 2550 pixels,
    // 7650 of 7652.
    for (int y = 0; y < page.height(); ++y)
        file.write(reinterpret_cast<const char*>(page.constScanLine(y)), qsizetype(page.width()) * 3);
    return file.commit() ? 0 : Fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before fonts can be used in a drawing.
    QGuiApplication app(argc, argv);
    if (argc != 3) return Fail(QStringLiteral("usage: copiva_art bitmaps DIR | samplepage FILE | contactsheet FILE"));
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("bitmaps")) return WriteBitmaps(target);
    if (mode == QLatin1String("samplepage")) return WriteSamplePage(target);
    if (mode == QLatin1String("contactsheet")) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        return art::DrawContactSheet().save(target, "PNG") ? 0 : Fail(QStringLiteral("cannot write %1").arg(target));
    }
    return Fail(QStringLiteral("unknown mode %1").arg(mode));
}

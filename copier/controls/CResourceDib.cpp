/*
 * Maps resource ids and names to PNG files embedded under :/copier and reads them as pictures,
 * cursors or icons. A missing bitmap throws, a missing cursor becomes the arrow and a missing icon
 * comes back as a null image. Each lookup calls EnsureArtResources() first, so callers need no
 * set-up.
 */
#include "CResourceDib.h"

#include <QFile>
#include <stdexcept>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one; the
// static makes it run once.
static void EnsureArtResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(copier_art);
        return true;
    }();
    (void)registered;
}

namespace {

QString PathOf(const QString& folder, const QString& name)
{
    return QStringLiteral(":/copier/%1/%2.png").arg(folder, name);
}

QString NormalisedName(const QString& name) { return name.startsWith(QLatin1Char('#')) ? name.mid(1) : name; }

} // namespace

CResourceDib::CResourceDib(unsigned id) { LoadFromResource(NameOf(id)); }

CResourceDib::CResourceDib(const QString& name) { LoadFromResource(name); }

// Id 65541 (0x10005) gives the name 5.
QString CResourceDib::NameOf(unsigned id) { return QString::number(id & 0xFFFFu); }

bool CResourceDib::Exists(unsigned id)
{
    EnsureArtResources();
    return QFile::exists(PathOf(QStringLiteral("bitmaps"), NameOf(id)));
}

void CResourceDib::LoadFromResource(const QString& name)
{
    EnsureArtResources();
    const QString path = PathOf(QStringLiteral("bitmaps"), NormalisedName(name));
    if (name.isEmpty() || !QFile::exists(path)) throw std::runtime_error("can't find the resource");
    QImage image(path);
    if (image.isNull()) throw std::runtime_error("can't load the resource");
    // Assigned last, so a failed load keeps the earlier picture.
    image_ = std::move(image);
}

QCursor LoadResourceCursor(unsigned id)
{
    EnsureArtResources();
    const QImage image(PathOf(QStringLiteral("cursors"), CResourceDib::NameOf(id)));
    if (image.isNull()) return QCursor(Qt::ArrowCursor);
    // The hot spot comes from the PNG's text entries; an absent one converts to 0.
    return QCursor(QPixmap::fromImage(image), image.text(QStringLiteral("hotx")).toInt(),
                   image.text(QStringLiteral("hoty")).toInt());
}

QImage LoadResourceIcon(unsigned id)
{
    EnsureArtResources();
    return QImage(PathOf(QStringLiteral("icons"), CResourceDib::NameOf(id)));
}

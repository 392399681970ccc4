#pragma once
// A picture of the copier loaded from its embedded bitmap resources by id or
// by name. The pixels stay in the resource data; the object only refers to
// them.
#include <QCursor>
#include <QImage>
#include <QString>

class CResourceDib {
public:
    explicit CResourceDib(unsigned id);         // only the low 16 bits name the resource
    explicit CResourceDib(const QString& name); // a name, or "#<id>"
    CResourceDib(const CResourceDib&) = delete;
    CResourceDib& operator=(const CResourceDib&) = delete;

    // Throws std::runtime_error "can't find the resource" when no bitmap has
    // that name and "can't load the resource" when its data cannot be read.
    void LoadFromResource(const QString& name);

    const QImage& Image() const { return image_; }
    int getWidth() const { return image_.width(); }
    int getHeight() const { return image_.height(); }
    int BitsPerPixel() const { return image_.depth(); }

    static QString NameOf(unsigned id);
    static bool Exists(unsigned id);

private:
    QImage image_;
};

// The copier's cursor resources (with their hot spots); a missing one gives
// the arrow.
QCursor LoadResourceCursor(unsigned id);
// The program icon.
QImage LoadResourceIcon(unsigned id);

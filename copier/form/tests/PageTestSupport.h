#pragma once
// A stand-in for the form: the form's background picture with one tab page
// at its place, and a PNG of it written into the build tree.
#include "CResourceDib.h"
#include "SkinTestSupport.h"
#include "testsupport/TestPictures.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

class FormBackgroundHost : public QWidget {
public:
    static constexpr QPoint kPagePlace { 15, 178 };
    FormBackgroundHost()
    {
        background_ = LoadSkinPicture(223);
        resize(background_.isNull() ? QSize(564, 422) : background_.size());
    }
    void Place(QWidget& page)
    {
        page.move(kPagePlace);
        page.show();
    }
    void ShowAndWait()
    {
        show();
        (void)QTest::qWaitForWindowExposed(this);
    }
    // Writes the form around the page (the page's half of it) as a PNG.
    std::filesystem::path WriteScreenshot(const char* name)
    {
        const std::filesystem::path file = TestPicturePath(name);
        grab(QRect(0, 0, 309, height())).save(QString::fromStdString(file.string()));
        return file;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!background_.isNull()) p.drawImage(0, 0, background_);
    }

private:
    QImage background_;
};

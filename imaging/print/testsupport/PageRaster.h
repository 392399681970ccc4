/*
 * Turns a PDF page into pixels that can be compared one by one, using the gs program as a child
 * process. FromPdf lets it write a binary PPM file, which FromPpm then parses into the buffer that
 * Pixel and Preview read. Failures to run the program or to parse its output come back as an empty
 * optional, or as -1 for the page count.
 */
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// A printed PDF page as exact device pixels, rasterised by Ghostscript.
struct PageRaster {
    int width = 0;
    int height = 0;
    // Three bytes per pixel, row after row without padding, so the size is width * height * 3.
    std::vector<unsigned char> rgb;

    // With a width of 100, Pixel(2, 1) lies at (1 * 100 + 2) * 3 = 306. The coordinates must lie
    // within the page; they are not checked.
    const unsigned char* Pixel(int x, int y) const { return rgb.data() + (std::size_t(y) * width + x) * 3; }

    // Page `page` (from 1) of the PDF at `dpi`, through the file `ppm`.
    static std::optional<PageRaster> FromPdf(const std::filesystem::path& pdf, int dpi,
                                             const std::filesystem::path& ppm, int page = 1)
    {
        QProcess gs;
        gs.start(QStringLiteral("gs"),
                 { QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                   QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-r%1").arg(dpi),
                   QStringLiteral("-dFirstPage=%1").arg(page), QStringLiteral("-dLastPage=%1").arg(page),
                   QStringLiteral("-sOutputFile=") + QString::fromStdString(ppm.string()),
                   QString::fromStdString(pdf.string()) });
        // The wait also fails when gs cannot be started, so a missing program gives nullopt as
        // well.
        if (!gs.waitForFinished(120000) || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0)
            return std::nullopt;
        return FromPpm(ppm);
    }

    // The number of pages of the PDF, or -1.
    static int PdfPageCount(const std::filesystem::path& pdf)
    {
        QProcess gs;
        // The short PostScript program opens the file itself, which -dNOSAFER permits, and prints
        // its page count without drawing anything.
        gs.start(QStringLiteral("gs"),
                 { QStringLiteral("-q"), QStringLiteral("-dNODISPLAY"), QStringLiteral("-dNOSAFER"),
                   QStringLiteral("-c"),
                   QStringLiteral("(%1) (r) file runpdfbegin pdfpagecount = quit")
                       .arg(QString::fromStdString(pdf.string())) });
        if (!gs.waitForFinished(60000)) return -1;
        bool ok = false;
        const int count = gs.readAllStandardOutput().trimmed().toInt(&ok);
        // Output that is not purely a number, such as an error message, gives -1.
        return ok ? count : -1;
    }

    static std::optional<PageRaster> FromPpm(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Header fields are separated by white space and may have comments.
        const auto field = [&in]() {
            std::string token;
            while (in) {
                const int c = in.get();
                if (c == '#') {
                    std::string comment;
                    std::getline(in, comment);
                } else if (std::isspace(c) || c == EOF) {
                    // Exactly one white space character is consumed after a token. After the
                    // maximum value the stream therefore stands on the first pixel byte, even if
                    // that byte looks like white space. Further white space before a token is
                    // skipped because the token is still empty.
                    if (!token.empty()) return token;
                } else {
                    token += static_cast<char>(c);
                }
            }
            return token;
        };
        PageRaster page;
        const std::string magic = field();
        page.width = std::atoi(field().c_str());
        page.height = std::atoi(field().c_str());
        const int maxValue = std::atoi(field().c_str());
        // A maximum of 255 means one byte per sample, which the buffer size relies on. Fields that
        // are not numbers become 0 through atoi and are refused here.
        if (!in || magic != "P6" || maxValue != 255 || page.width <= 0 || page.height <= 0) return std::nullopt;
        page.rgb.resize(std::size_t(page.width) * page.height * 3);
        in.read(reinterpret_cast<char*>(page.rgb.data()), std::streamsize(page.rgb.size()));
        // Fewer pixel bytes than the header promises set the fail state.
        if (!in) return std::nullopt;
        return page;
    }

    // A scaled-down picture of the page, for looking at it.
    QImage Preview(int scale) const
    {
        // Takes one pixel out of each scale by scale block, without averaging, and drops the
        // remainder: 2550 at scale 8 gives 318 columns, the last read from x = 2536. The scale
        // must be at least 1.
        QImage image(width / scale, height / scale, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const unsigned char* p = Pixel(x * scale, y * scale);
                image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
            }
        return image;
    }
};

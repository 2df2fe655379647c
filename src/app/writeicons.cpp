// SPDX-License-Identifier: MIT
// Writes the renderings of the program's icon, drawn by the same code as the program's own icon:
// the icon theme's files, FOLDER/NxN/apps/orvanto.png for every size the program offers, and
// PIXELS, a C++ source that keeps the renderings up to kLargestKeptSize in the program itself
// (see qt/appiconpixels.h).
#include <QDir>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "qt/qticon.h"

namespace {

bool writePixels(const char* path) {
    using orvanto::qt::kAppIconSizes;
    std::ofstream out(path);
    out << "// Written by orvanto_icons from the icon's drawing code at build time.\n"
           "#include \"qt/appiconpixels.h\"\n\n"
           "namespace orvanto::qt {\n\nnamespace {\n";
    for (int size : kAppIconSizes) {
        if (size > orvanto::qt::kLargestKeptSize) continue;
        const QImage image =
            orvanto::qt::renderAppIcon(size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out << "\nconstexpr std::uint32_t kPixels" << size << "[] = {";
        char value[24];
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                std::snprintf(value, sizeof value, "%s0x%08x,", x % 8 == 0 ? "\n    " : " ",
                              static_cast<unsigned>(row[x]));
                out << value;
            }
        }
        out << "\n};\n";
    }
    out << "\n}  // namespace\n\nconst std::uint32_t* appIconPixels(int size) {\n"
           "    switch (size) {\n";
    for (int size : kAppIconSizes) {
        if (size > orvanto::qt::kLargestKeptSize) continue;
        out << "    case " << size << ":\n        return kPixels" << size << ";\n";
    }
    out << "    default:\n        return nullptr;\n    }\n}\n\n}  // namespace orvanto::qt\n";
    out.close();
    return !out.fail();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: orvanto_icons FOLDER PIXELS\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int size : orvanto::qt::kAppIconSizes) {
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = apps + QStringLiteral("/orvanto.png");
        if (!QDir().mkpath(apps) || !orvanto::qt::renderAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "orvanto_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    if (!writePixels(argv[2])) {
        std::fprintf(stderr, "orvanto_icons: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

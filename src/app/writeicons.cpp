// SPDX-License-Identifier: MIT
// Writes the icon theme's renderings of the program's icon, FOLDER/NxN/apps/orvanto.png for
// every size the program offers, drawn by the same code as the program's own icon.
#include <QDir>
#include <cstdio>

#include "platform/qt/qticon.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: orvanto_icons FOLDER\n", stderr);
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
    return 0;
}

#include "qt/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace tarvel::qt {

void LoadTahoma() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        return;
    }
    // Debian's fonts-wine installs Tahoma where fontconfig does not look.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf",
                             "/usr/share/wine/fonts/tahomabd.ttf"}) {
        if (QFile::exists(QString::fromLatin1(file))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
    }
}

QFont FormFont(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

} // namespace tarvel::qt

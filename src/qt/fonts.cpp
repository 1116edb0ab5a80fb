#include "qt/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace tarvel::qt {

void LoadTahoma() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        return;
    }
    // Debian's fonts-wine installs Tahoma where fontconfig does not look. Only the regular
    // face is loaded: with its bold face loaded too, Qt 6.4 draws bold text in another family;
    // from the regular face alone it draws a proper bold Tahoma.
    const QString regular = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(regular)) {
        QFontDatabase::addApplicationFont(regular);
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

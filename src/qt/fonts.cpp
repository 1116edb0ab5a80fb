#include "qt/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace tarvel::qt {

void LoadTahoma() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        return;
    }
    // Debian's fonts-wine installs Tahoma where fontconfig does not look. Only the regular
    // face is loaded: Wine's bold Tahoma lays no more ink than its regular one, so Qt would draw
    // the bold captions as regular text.
    const QString regular = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(regular)) {
        QFontDatabase::addApplicationFont(regular);
    }
}

QFont FormFont(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    if (bold) {
        // The bold Qt makes from Tahoma's regular outlines widens each stroke by a fixed amount,
        // which thins out as the pixels grow: at a scale factor of 2 it is a quarter more ink
        // than regular and reads as regular. DejaVu Sans Condensed Bold is a true bold of
        // Tahoma's build (a narrow Verdana) and fits every caption; without it, Tahoma's own.
        font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Tahoma")});
    }
    font.setBold(bold); // set either way, so that no control takes its frame's weight
    return font;
}

} // namespace tarvel::qt

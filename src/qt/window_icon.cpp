#include "qt/window_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace tarvel::qt {
namespace {

// Colours of the classic 16-colour palette.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kGray(128, 128, 128);
const QColor kRed(255, 0, 0);

QPixmap DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const double unit = size / 16.0;
    painter.scale(unit, unit);
    // The page.
    painter.setPen(QPen(kBlack, 1.0 / unit));
    painter.setBrush(kWhite);
    painter.drawRect(QRectF(2.5, 0.5, 11, 15));
    // Lines of text.
    painter.setPen(QPen(kGray, 1.0));
    for (double y : {3.5, 6.5, 9.5}) {
        painter.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    }
    // The line-break arrow: down, then back to the left.
    painter.setPen(QPen(kRed, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({QPointF(11.5, 9.5), QPointF(11.5, 12.5), QPointF(5.5, 12.5)}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    painter.drawPolygon(QPolygonF({QPointF(4.0, 12.5), QPointF(7.0, 10.5), QPointF(7.0, 14.5)}));
    painter.end();
    // Reduced to at most 16 colours, as the icon format of the window's system keeps them.
    return QPixmap::fromImage(
        image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
            .convertToFormat(QImage::Format_ARGB32));
}

} // namespace

QIcon WindowIcon() {
    QIcon icon;
    icon.addPixmap(DrawIcon(32));
    icon.addPixmap(DrawIcon(16));
    return icon;
}

} // namespace tarvel::qt

#include "views/MarkImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

void Arrow(QPainter& p, const QColor& fill)
{
    QPainterPath path;
    path.moveTo(1.5, 5.5);
    path.lineTo(8, 5.5);
    path.lineTo(8, 2);
    path.lineTo(14.5, 8);
    path.lineTo(8, 14);
    path.lineTo(8, 10.5);
    path.lineTo(1.5, 10.5);
    path.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void Circle(QPainter& p, bool filled)
{
    p.setPen(QPen(QColor(150, 0, 0), filled ? 1 : 2));
    p.setBrush(filled ? QBrush(QColor(220, 30, 30)) : QBrush(Qt::white));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
}

void Pencil(QPainter& p)
{
    QPainterPath body;
    body.moveTo(3, 13);
    body.lineTo(4, 9.5);
    body.lineTo(11, 2.5);
    body.lineTo(13.5, 5);
    body.lineTo(6.5, 12);
    body.closeSubpath();
    p.setPen(QPen(QColor(90, 60, 0), 1));
    p.setBrush(QColor(245, 195, 40));
    p.drawPath(body);
    p.setBrush(QColor(40, 40, 40));
    QPainterPath tip;
    tip.moveTo(3, 13);
    tip.lineTo(4, 9.5);
    tip.lineTo(6.5, 12);
    tip.closeSubpath();
    p.drawPath(tip);
}

void Draw(QPainter& p, int image)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case MI_PROGRAM_COUNTER: Arrow(p, QColor(255, 230, 0)); break;
    case MI_BREAKPOINT: Circle(p, true); break;
    case MI_CURRENT_ROW: Arrow(p, QColor(170, 170, 170)); break;
    case MI_DISABLED_BREAKPOINT: Circle(p, false); break;
    case MI_MARKED_ROW: {
        QPainterPath path;
        path.moveTo(3, 2.5);
        path.lineTo(13.5, 8);
        path.lineTo(3, 13.5);
        path.closeSubpath();
        p.setPen(QPen(QColor(0, 90, 0), 1));
        p.setBrush(QColor(40, 190, 40));
        p.drawPath(path);
        break;
    }
    case MI_TRACEPOINT: Pencil(p); break;
    case MI_TRACE_AND_BREAK:
        Circle(p, true);
        Pencil(p);
        break;
    case MI_MEASURE_POINT:
        p.setPen(QPen(QColor(40, 40, 40), 1.3));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2.5, 3.5, 11, 11));
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(6.5, 0.5, 3, 2));
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(QPointF(8, 9), QPointF(8, 5.5));
        p.drawLine(QPointF(8, 9), QPointF(10.5, 10.5));
        break;
    case MI_OTHER_POINT:
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                p.setBrush(((x + y) & 1) ? QColor(30, 30, 30) : QColor(235, 235, 235));
                p.drawRect(2 + x * 3, 2 + y * 3, 3, 3);
            }
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(2, 2, 12, 12);
        break;
    case MI_STIMULATION_POINT: {
        p.translate(8, 8);
        p.rotate(45);
        p.setPen(QPen(QColor(20, 60, 110), 1));
        p.setBrush(QColor(190, 230, 255));
        p.drawRect(QRectF(-2.5, -6, 5, 8));  // barrel
        p.setBrush(QColor(20, 60, 110));
        p.drawRect(QRectF(-4, -7.5, 8, 1.5));  // plunger grip
        p.drawLine(QPointF(0, -7), QPointF(0, -6));
        p.setPen(QPen(QColor(110, 110, 110), 1));
        p.drawLine(QPointF(0, 2), QPointF(0, 7));  // needle
        break;
    }
    default: break;
    }
}

}  // namespace

const QPixmap& MarkPixmap(int image)
{
    static std::array<QPixmap, MI_COUNT> images;
    static qreal ratio = 0;
    const qreal wanted = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio != wanted) {
        ratio = wanted;
        for (int i = 0; i < MI_COUNT; ++i) {
            QPixmap pixmap(QSize(16, 16) * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            Draw(painter, i);
            painter.end();
            images[size_t(i)] = pixmap;
        }
    }
    if (image < 0 || image >= MI_COUNT)
        image = MI_EMPTY_2;
    return images[size_t(image)];
}

// The pictures of the bitmap library: 16 × 16 tool glyphs drawn once per
// process. Number 8 is the lookup button's magnifier; the table in
// README.md lists them all.
#include "hdres_api.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>
#include <mutex>
#include <vector>

namespace {

// Every picture is drawn on a transparent Size × Size image, and all coordinates below assume that
// 16-unit grid.
constexpr int Size = 16;
const QColor Outline(64, 64, 64);
const QColor Paper(255, 255, 255);
const QColor Red(200, 30, 30);
const QColor Green(30, 140, 50);
const QColor Blue(40, 90, 190);
const QColor Yellow(240, 200, 80);
const QColor Grey(150, 150, 150);

// A sheet with a cut top-right corner, shared by pictures 1 and 16. Half-unit coordinates put the
// 1-unit outline on pixel centres, so antialiased edges stay sharp.
void page(QPainter &p)
{
    p.setPen(Outline);
    p.setBrush(Paper);
    p.drawPolygon(
        QPolygonF({ { 3.5, 1.5 }, { 9.5, 1.5 }, { 12.5, 4.5 }, { 12.5, 14.5 }, { 3.5, 14.5 } }));
    // Draws the fold, down from the cut's top end and across to its lower end, matching the
    // polygon's diagonal from (9.5, 1.5) to (12.5, 4.5).
    p.drawPolyline(QPolygonF({ { 9.5, 1.5 }, { 9.5, 4.5 }, { 12.5, 4.5 } }));
}

// Tip at tipX on the middle row y = 8, base a vertical edge at baseX from y 3 to 13. A tip left of
// the base points left (tipX 4, baseX 12), and the reverse points right. The pen is left off, so
// the bars drawn after it have no outline.
void triangle(QPainter &p, double tipX, double baseX)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawPolygon(QPolygonF({ { tipX, 8 }, { baseX, 3 }, { baseX, 13 } }));
}

void arrowRight(QPainter &p, const QColor &colour, double y)
{
    p.setPen(QPen(colour, 2));
    p.drawLine(QPointF(6, y), QPointF(13, y));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({ { 15.5, y }, { 11.5, y - 3.5 }, { 11.5, y + 3.5 } }));
}

// Index + 1 is the picture number.
const std::vector<std::function<void(QPainter &)>> &painters()
{
    // Built once on first call. A lambda's position fixes its picture number, so inserting one
    // renumbers every later picture that LoadBmp serves.
    static const std::vector<std::function<void(QPainter &)>> list {
        // 1 new
        [](QPainter &p) { page(p); },
        // 2 open
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(Yellow.darker(115));
            p.drawPolygon(QPolygonF({ { 1.5, 3.5 },
                                      { 6.5, 3.5 },
                                      { 7.5, 5.5 },
                                      { 13.5, 5.5 },
                                      { 13.5, 13.5 },
                                      { 1.5, 13.5 } }));
            // The front flap is drawn after the darker back, so it overlaps the back's lower part.
            p.setBrush(Yellow);
            p.drawPolygon(
                QPolygonF({ { 1.5, 13.5 }, { 4.5, 7.5 }, { 15.5, 7.5 }, { 13.5, 13.5 } }));
        },
        // 3 save
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(Blue);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Paper);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(Grey);
            p.drawRect(QRectF(4.5, 9.5, 7, 5));
        },
        // 4 delete
        [](QPainter &p) {
            p.setPen(QPen(Red, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        },
        // 5 print
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(Paper);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(Grey);
            p.drawRect(QRectF(1.5, 6.5, 13, 6));
            p.setBrush(Paper);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
        },
        // 6 query
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(Yellow);
            p.drawPolygon(QPolygonF({ { 1.5, 2.5 },
                                      { 14.5, 2.5 },
                                      { 9.5, 8.5 },
                                      { 9.5, 14.5 },
                                      { 6.5, 12.5 },
                                      { 6.5, 8.5 } }));
        },
        // 7 refresh
        [](QPainter &p) {
            p.setPen(QPen(Green, 2));
            p.setBrush(Qt::NoBrush);
            // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock and sweeps
            // 270° counter-clockwise to 3 o'clock, leaving the top-right quarter open. The
            // arrowhead sits in that gap, its tip at (12, 3).
            p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(Green);
            p.drawPolygon(QPolygonF({ { 8, 0.5 }, { 12, 3 }, { 8, 5.5 } }));
        },
        // 8 lookup: the magnifier of the F2 button
        [](QPainter &p) {
            p.setPen(QPen(Outline, 1.5));
            p.setBrush(QColor(200, 225, 255));
            p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
            p.setPen(QPen(Outline, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(10, 10), QPointF(14, 14));
        },
        // 9 first
        [](QPainter &p) {
            triangle(p, 4, 12);
            p.setBrush(Blue);
            // A bar from x 2 to 4, just left of the left-pointing tip at x 4.
            p.drawRect(QRectF(2, 3, 2, 10));
        },
        // 10 prior
        [](QPainter &p) { triangle(p, 4, 12); },
        // 11 next
        [](QPainter &p) { triangle(p, 12, 4); },
        // 12 last
        [](QPainter &p) {
            triangle(p, 12, 4);
            p.setBrush(Blue);
            p.drawRect(QRectF(12, 3, 2, 10));
        },
        // 13 calculator
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(Grey.lighter(130));
            p.drawRect(QRectF(2.5, 0.5, 11, 15));
            p.setBrush(QColor(200, 230, 200));
            p.drawRect(QRectF(4.5, 2.5, 7, 3));
            p.setPen(Qt::NoPen);
            p.setBrush(Outline);
            // A 3 × 3 key grid at a 2.5 pitch. The last row starts at y 12.5 and ends at 14,
            // inside the body's bottom edge at 15.5.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    p.drawRect(QRectF(4.5 + col * 2.5, 7.5 + row * 2.5, 1.5, 1.5));
        },
        // 14 ok
        [](QPainter &p) {
            p.setPen(QPen(Green, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({ { 2.5, 8.5 }, { 6.5, 12.5 }, { 13.5, 3.5 } }));
        },
        // 15 cancel
        [](QPainter &p) {
            p.setPen(QPen(Red, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(8, 8), 6, 6);
            // Crosses the circle from lower left to upper right.
            p.drawLine(QPointF(4, 12), QPointF(12, 4));
        },
        // 16 export
        [](QPainter &p) {
            page(p);
            arrowRight(p, Green, 10.5);
        },
        // 17 calendar
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(Paper);
            p.drawRect(QRectF(1.5, 2.5, 13, 12));
            p.setBrush(Red);
            p.drawRect(QRectF(1.5, 2.5, 13, 3));
            p.setPen(Qt::NoPen);
            p.setBrush(Grey);
            // Four columns at a 3-unit pitch and three rows at 2.5. The last column ends at 3 + 9
            // + 2 = 14, inside the frame's right edge at 14.5.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 4; ++col)
                    p.drawRect(QRectF(3 + col * 3, 7 + row * 2.5, 2, 1.5));
        },
        // 18 clear
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(QColor(240, 150, 170));
            p.drawPolygon(QPolygonF(
                { { 1.5, 10.5 }, { 8.5, 3.5 }, { 14.5, 9.5 }, { 9.5, 14.5 }, { 5.5, 14.5 } }));
            p.drawLine(QPointF(5, 7), QPointF(11, 13));
        },
        // 19 edit
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(Yellow);
            p.drawPolygon(QPolygonF(
                { { 2.5, 13.5 }, { 3.5, 10.5 }, { 11.5, 2.5 }, { 13.5, 4.5 }, { 5.5, 12.5 } }));
        },
        // 20 exit
        [](QPainter &p) {
            p.setPen(Outline);
            p.setBrush(QColor(160, 110, 60));
            p.drawRect(QRectF(1.5, 1.5, 8, 13));
            arrowRight(p, Red, 8);
        },
    };
    return list;
}

const std::vector<QImage> &pictures()
{
    // call_once renders each painter once, in list order, so images[i] is picture i + 1.
    static std::vector<QImage> images;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto &paint : painters()) {
            // Painted in premultiplied ARGB and handed out in straight ARGB32 after conversion.
            QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p);
            // Painting is ended before the conversion, so the image is complete when it is copied.
            p.end();
            images.push_back(image.convertToFormat(QImage::Format_ARGB32));
        }
    });
    return images;
}

} // namespace

HDRES_ENTRY int GetMaxBmpID()
{
    // Valid picture numbers run from 1 to this count, 20 with the list above.
    return int(painters().size());
}

HDRES_ENTRY bool LoadBmp(int id, QImage &bitmap)
{
    try {
        const std::vector<QImage> &all = pictures();
        // Numbers are 1-based: id 0 and id 21 both return false and leave bitmap as it was.
        if (id < 1 || id > int(all.size()))
            return false;
        bitmap = all[size_t(id - 1)];
        return true;
    } catch (...) {
        // An exception from rendering becomes a false result, and bitmap is left unchanged.
        return false;
    }
}

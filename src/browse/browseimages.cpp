/*
 * Paints the browse/edit tool bar pictures at run time with QPainter and loads them into an image
 * list. DrawBrowseImage starts each picture as an 18 by 18 transparent image and builds it from a
 * few shared shapes: a page with a folded corner, grey text lines, a solid triangle arrow and a
 * narrow vertical bar. Each TBrowseImage case combines these shapes or draws its own.
 * FillBrowseImages clears the list, then adds one picture per enum value in enum order, so list
 * index i holds picture TBrowseImage(i).
 */
#include "browse/browseimages.h"

#include "platform/widgets/imagelist.h"

#include <QPainter>
#include <QPainterPath>

namespace zami {

namespace {

// Width and height of every picture; the shapes use fixed coordinates inside 0..18, so changing
// this alone does not scale them.
constexpr int Size = 18;

const QColor Outline(40, 56, 84);
const QColor Paper(250, 250, 244);
const QColor Green(46, 160, 67);
const QColor Red(206, 44, 44);
const QColor Blue(38, 110, 206);
const QColor Gold(236, 176, 40);
const QColor Grey(120, 128, 140);

void sheet(QPainter &p, const QRectF &r)
{
    // A page with a folded corner.
    QPainterPath path;
    // The top edge stops 4 pixels short of the right side and a diagonal runs 4 pixels down,
    // cutting off the corner.
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(Outline, 1));
    p.setBrush(Paper);
    p.drawPath(path);
    // These two lines draw the inner edges of the folded flap inside the cut corner.
    p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

void lines(QPainter &p, qreal left, qreal right, qreal top, int count)
{
    p.setPen(QPen(Grey, 1));
    // Lines are 3 pixels apart from top: top 6 and count 3 give lines at y 6, 9 and 12.
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * 3), QPointF(right, top + i * 3));
}

// A solid triangle pointing left or right, its point at x.
void arrow(QPainter &p, qreal x, bool right, const QColor &colour)
{
    // The triangle spans y 4 to 14 with its point at y 9 and is 6 pixels wide: arrow(p, 12, true)
    // covers x 6 to 12.
    const qreal w = 6;
    QPolygonF tri;
    if (right)
        tri << QPointF(x - w, 4) << QPointF(x, 9) << QPointF(x - w, 14);
    else
        tri << QPointF(x + w, 4) << QPointF(x, 9) << QPointF(x + w, 14);
    // The outline is a darker shade of the fill, so the arrow keeps an edge against any
    // background.
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawPolygon(tri);
}

void bar(QPainter &p, qreal x)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Blue.darker(130));
    // The bar is 2 pixels wide and spans y 4 to 14, the same height as the arrows, so it lines up
    // with them.
    p.drawRect(QRectF(x, 4, 2, 10));
}

} // namespace

QImage DrawBrowseImage(TBrowseImage image)
{
    QImage img(Size, Size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel shift puts 1-pixel pens drawn at whole coordinates on pixel centres, so they
    // come out sharp instead of smeared over two pixels.
    p.translate(0.5, 0.5);
    switch (image) {
    case biAdd:
        sheet(p, QRectF(2, 1, 11, 14));
        lines(p, 4, 10, 6, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        // The green disc covers x and y 9 to 17, over the page's lower right, and the plus sign is
        // centred on it at (13, 13).
        p.drawEllipse(QRectF(9, 9, 8, 8));
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(13, 10.5), QPointF(13, 15.5));
        p.drawLine(QPointF(10.5, 13), QPointF(15.5, 13));
        break;
    case biQuery:
        p.setPen(QPen(Outline, 1.4));
        p.setBrush(QColor(200, 228, 250));
        p.drawEllipse(QRectF(2, 2, 9, 9));
        p.setPen(QPen(Gold.darker(150), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10.5), QPointF(15.5, 15.5));
        break;
    case biEdit:
        sheet(p, QRectF(2, 1, 11, 14));
        lines(p, 4, 10, 5, 2);
        p.setPen(QPen(Outline, 1));
        p.setBrush(Gold);
        {
            QPolygonF pencil;
            pencil << QPointF(15, 5) << QPointF(17, 7) << QPointF(9, 15) << QPointF(6, 16)
                   << QPointF(7, 13);
            p.drawPolygon(pencil);
        }
        break;
    case biDelete:
        sheet(p, QRectF(2, 1, 11, 14));
        lines(p, 4, 10, 5, 3);
        p.setPen(QPen(Red, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 9), QPointF(9, 15.5));
        break;
    case biPrint:
        p.setPen(QPen(Outline, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(5, 1, 7, 6));
        p.setBrush(QColor(190, 196, 206));
        p.drawRoundedRect(QRectF(1, 6, 15, 7), 1.5, 1.5);
        p.setBrush(Paper);
        p.drawRect(QRectF(4, 11, 9, 5));
        lines(p, 6, 11, 13, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        p.drawEllipse(QRectF(13, 8, 2, 2));
        break;
    case biFirst:
        // The bar fills x 3 to 5, so the first arrow's point at x 6 touches it, and the second
        // arrow follows with its point at 11.
        bar(p, 3);
        arrow(p, 6, false, Blue);
        arrow(p, 11, false, Blue);
        break;
    case biPrior:
        arrow(p, 6, false, Blue);
        break;
    case biNext:
        arrow(p, 12, true, Blue);
        break;
    case biLast:
        arrow(p, 7, true, Blue);
        arrow(p, 12, true, Blue);
        // The second arrow's point is at x 12, so the bar starting at 12 stands right against it.
        bar(p, 12);
        break;
    case biRefresh: {
        p.setPen(QPen(Green.darker(120), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree: the arc starts at 60 degrees and sweeps 280,
        // leaving an 80 degree gap at the top where the arrow head is drawn.
        p.drawArc(QRectF(3, 3, 11, 11), 60 * 16, 280 * 16);
        QPolygonF head;
        head << QPointF(9, 0.5) << QPointF(13.5, 3.5) << QPointF(9, 6.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Green.darker(120));
        p.drawPolygon(head);
        break;
    }
    case biCount:
        // biCount counts the pictures and is not one itself; it gets a blank transparent image.
        break;
    }
    return img;
}

void FillBrowseImages(plat::TImageList *list)
{
    // A null list is ignored.
    if (!list)
        return;
    list->Clear();
    // Clearing first means repeated calls do not append duplicates after earlier pictures.
    for (int i = 0; i < biCount; ++i)
        list->Add(DrawBrowseImage(TBrowseImage(i)));
}

} // namespace zami

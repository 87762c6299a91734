/*
 * Paints the single-table window's pictures with QPainter on transparent ARGB images and appends
 * them to three image lists. DrawSingleImage draws one 18-pixel picture per kind. sortMark draws a
 * 12-pixel title triangle. FillSingleImages decides which list gets which. In the tool list the
 * order of the Add calls fixes the indexes: blanks first pad the list to biCount, so OK and Cancel
 * follow the browse pictures.
 */
#include "single/singleimages.h"

#include "browse/browseimages.h"
#include "platform/widgets/imagelist.h"

#include <QPainter>

namespace zami {

namespace {

constexpr int Size = 18;

const QColor Outline(40, 56, 84);
const QColor Green(46, 160, 67);
const QColor Red(206, 44, 44);
const QColor Paper(250, 250, 244);
const QColor Grey(120, 128, 140);

QImage blank(int size)
{
    // Premultiplied ARGB filled with transparent, so every pixel that is not painted stays fully
    // transparent.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage sortMark(bool ascending)
{
    QImage image = blank(12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Outline, 1));
    p.setBrush(Grey);
    QPolygonF tri;
    // Ascending points up, with its apex at (6,2) over a base at y=10. Descending is the same
    // triangle flipped, with its apex at the bottom.
    if (ascending)
        tri << QPointF(6, 2) << QPointF(11, 10) << QPointF(1, 10);
    else
        tri << QPointF(1, 2) << QPointF(11, 2) << QPointF(6, 10);
    p.drawPolygon(tri);
    return image;
}

} // namespace

QImage DrawSingleImage(TSingleImage kind)
{
    QImage image = blank(Size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case siOK:
        p.setPen(QPen(Green, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF { QPointF(3, 9), QPointF(7, 14), QPointF(15, 4) });
        break;
    case siCancel:
        p.setPen(QPen(Red, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(14, 14));
        p.drawLine(QPointF(14, 4), QPointF(4, 14));
        break;
    case siColorFilter: {
        // A funnel over three colour stripes.
        const QColor stripes[] = { Red, Green, QColor(38, 110, 206) };
        // Three 4-pixel stripes start at x 2, 7 and 12 across the top rows. The funnel outline
        // starts at y=8, below them.
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(2 + i * 5, 2, 4, 5), stripes[i]);
        p.setPen(QPen(Outline, 1));
        p.setBrush(Paper);
        p.drawPolygon(QPolygonF { QPointF(2, 8), QPointF(16, 8), QPointF(10, 13), QPointF(10, 16),
                                  QPointF(8, 16), QPointF(8, 13) });
        break;
    }
    case siCalculator:
        p.setPen(QPen(Outline, 1));
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(3.5, 1.5, 11, 15), 1.5, 1.5);
        p.fillRect(QRectF(5, 3, 8, 3), Green.lighter(150));
        // A 3 by 3 key grid of 2-pixel squares spaced 3 pixels apart, covering x 5 to 13 and y 8
        // to 16.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.fillRect(QRectF(5 + col * 3, 8 + row * 3, 2, 2), Outline);
        break;
    // siCount draws nothing, so it yields a blank picture.
    case siCount:
        break;
    }
    return image;
}

void FillSingleImages(plat::TImageList *toolImages, plat::TImageList *singleImages,
                      plat::TImageList *sortImages)
{
    if (toolImages) {
        // Pads with blanks only while the list is shorter than biCount. A list that is already
        // longer gets OK and Cancel after its existing entries.
        while (toolImages->Count() < biCount)
            toolImages->Add(blank(Size));
        toolImages->Add(DrawSingleImage(siOK));
        toolImages->Add(DrawSingleImage(siCancel));
    }
    if (singleImages) {
        singleImages->Add(DrawSingleImage(siColorFilter));
        singleImages->Add(DrawSingleImage(siCalculator));
    }
    if (sortImages) {
        sortImages->Add(sortMark(true));
        sortImages->Add(sortMark(false));
    }
}

} // namespace zami

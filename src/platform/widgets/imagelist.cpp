/*
 * Keeps a list of ARGB32 images of one width and height, indexed from 0, and emits changed after
 * each addition or removal. Images that are added are converted and scaled to the list's size, and
 * resizing the list empties it.
 */
#include "platform/widgets/imagelist.h"

namespace plat {

TImageList::TImageList(TComponent *owner)
    : TComponent(owner)
{ }

void TImageList::SetWidth(int width)
{
    if (width == m_width)
        return;
    // Sizes below 1 are clamped to 1, and the list is cleared even when the clamped value equals
    // the old one.
    m_width = std::max(1, width);
    Clear();
}

void TImageList::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = std::max(1, height);
    Clear();
}

int TImageList::Add(const QImage &image)
{
    if (image.isNull())
        return -1;
    QImage scaled = image.convertToFormat(QImage::Format_ARGB32);
    if (scaled.size() != QSize(m_width, m_height))
        scaled = scaled.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(scaled);
    emit changed();
    return Count() - 1;
}

int TImageList::AddMasked(const QImage &image, TColor mask)
{
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    // The mask is compared on RGB alone, with alpha ignored; matching pixels become fully
    // transparent, and a system colour is resolved through the palette.
    const QRgb transparent = toQColor(mask).rgb() & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        for (int x = 0; x < masked.width(); ++x) {
            if ((masked.pixel(x, y) & 0xFFFFFF) == transparent)
                masked.setPixel(x, y, 0);
        }
    }
    return Add(masked);
}

int TImageList::AddStrip(const QImage &strip)
{
    if (strip.isNull() || strip.width() < m_width)
        return -1;
    const int first = Count();
    // Parts are not scaled. A strip 40 wide with a width of 16 gives parts at x 0 and 16, and the
    // remaining 8 pixels are dropped.
    for (int x = 0; x + m_width <= strip.width(); x += m_width)
        m_images.append(strip.copy(x, 0, m_width, m_height).convertToFormat(QImage::Format_ARGB32));
    emit changed();
    return first;
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_images.removeAt(index);
    emit changed();
}

void TImageList::Clear()
{
    if (m_images.isEmpty())
        return;
    m_images.clear();
    emit changed();
}

QIcon TImageList::GetIcon(int index) const
{
    const QImage image = GetImage(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace plat

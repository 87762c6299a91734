/*
 * Builds two-image glyphs for speed buttons. MakeDisabledGlyph marks the outline pixels of the
 * image, draws that mask embossed in highlight and shadow on a face-coloured field, and puts the
 * result beside the original. PrepareDisabledImages reads the three system button colours once and
 * rewrites each owned single-image button.
 */
#include "root/disabledglyph.h"

#include "platform/widgets/graphics.h"
#include "platform/widgets/stdcontrols.h"

#include <QPainter>

namespace zami {

QImage MakeDisabledGlyph(const QImage &glyph, QRgb face, QRgb highlight, QRgb shadow)
{
    if (glyph.isNull())
        return glyph;
    const QImage g = glyph.convertToFormat(QImage::Format_RGB32);
    const int w = g.width(), h = g.height();
    // Alpha is forced to full on both sides of every comparison, so transparency is judged by RGB
    // alone.
    const QRgb t = g.pixel(0, h - 1) | 0xFF000000u;
    const auto isT = [&](int x, int y) {
        // A position outside the image counts as the nearest border pixel, so the image border
        // alone never makes a pixel an edge.
        return (g.pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)) | 0xFF000000u) == t;
    };

    // The mask: true where the disabled image shows its outline.
    QList<bool> mask(qsizetype(w) * h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (isT(x, y))
                continue;
            const QRgb p = g.pixel(x, y);
            // Dark means a channel sum below 384: RGB(100,100,100) sums to 300 and is marked;
            // RGB(200,200,200) is marked only if it touches transparency.
            const bool dark = qRed(p) + qGreen(p) + qBlue(p) < 384;
            const bool edge = isT(x, y - 1) || isT(x, y + 1) || isT(x - 1, y) || isT(x + 1, y);
            mask[qsizetype(y) * w + x] = dark || edge;
        }

    QImage d(w, h, QImage::Format_RGB32);
    d.fill(face);
    const auto draw = [&](int dx, int dy, QRgb colour) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (mask[qsizetype(y) * w + x] && x + dx < w && y + dy < h)
                    d.setPixel(x + dx, y + dy, colour);
    };
    // Highlight goes first, one pixel right and down; shadow then covers it at the original place,
    // leaving highlight only on lower-right rims. Shifted pixels past the width or height are
    // dropped.
    draw(1, 1, highlight);
    draw(0, 0, shadow);

    QImage result(2 * w, h, QImage::Format_RGB32);
    result.fill(t);
    QPainter painter(&result);
    // Left half is the original image, so the result's bottom-left pixel is still the transparent
    // colour.
    painter.drawImage(0, 0, g);
    painter.drawImage(w, 0, d);
    return result;
}

void PrepareDisabledImages(plat::TComponent *window)
{
    if (!window)
        return;
    const QRgb face = plat::toQColor(plat::clBtnFace).rgb();
    const QRgb highlight = plat::toQColor(plat::clBtnHighlight).rgb();
    const QRgb shadow = plat::toQColor(plat::clBtnShadow).rgb();
    for (plat::TComponent *component : window->Components()) {
        auto *button = qobject_cast<plat::TSpeedButton *>(component);
        // Buttons without a glyph, or already holding two or more images, are skipped, so a
        // repeated call leaves converted buttons alone.
        if (!button || button->Glyph().isNull() || button->NumGlyphs() != 1)
            continue;
        button->SetGlyph(MakeDisabledGlyph(button->Glyph(), face, highlight, shadow));
        button->SetNumGlyphs(2);
    }
}

} // namespace zami

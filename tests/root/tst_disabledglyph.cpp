/*
 * Tests the disabled-glyph maker. MakeDisabledGlyph appends a second image of the same size and
 * leaves the first one as it was. In the second image the glyph is drawn in face, highlight and
 * shadow colours, chosen by how dark each pixel is and whether it touches the transparent colour.
 * PrepareDisabledImages does this for each button on a form that holds a single, non-empty glyph.
 */
#include "platform/widgets/form.h"
#include "platform/widgets/stdcontrols.h"
#include "root/disabledglyph.h"

#include <gtest/gtest.h>

using namespace zami;

namespace {

// T is the transparent colour of the glyph; F, H and S are the face, highlight and shadow passed
// to MakeDisabledGlyph.
const QRgb T = qRgb(255, 0, 255), F = qRgb(192, 192, 192), H = qRgb(255, 255, 255),
           S = qRgb(128, 128, 128);

// A 5x5 glyph: a transparent border around nine pixels. (1,1) is just dark
// (sum 383); the centre is just light (sum 384) and touches no transparent
// pixel; the other light pixels touch the border.
QImage sampleGlyph()
{
    QImage g(5, 5, QImage::Format_RGB32);
    g.fill(T);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            g.setPixel(x, y, qRgb(250, 250, 250));
    g.setPixel(1, 1, qRgb(127, 128, 128));
    g.setPixel(2, 2, qRgb(128, 128, 128));
    return g;
}

} // namespace

TEST(DisabledGlyph, OutlineIsEmbossedOnTheButtonFace)
{
    const QImage glyph = sampleGlyph();
    const QImage result = MakeDisabledGlyph(glyph, F, H, S);
    ASSERT_EQ(result.size(), QSize(10, 5));
    // Column 4 and row 4 show a highlight copy offset one pixel right and down. The shadow outline
    // covers the glyph's own pixels, and the centre, light and away from the border, is left to
    // the highlight.
    const QRgb expected[5][5] = {
        { F, F, F, F, F }, { F, S, S, S, F }, { F, S, H, S, H },
        { F, S, S, S, H }, { F, F, H, H, H },
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Alpha is forced to opaque on both sides so only the colour channels are compared.
            EXPECT_EQ(result.pixel(x, y) | 0xFF000000u, glyph.pixel(x, y) | 0xFF000000u)
                << "left half unchanged at " << x << "," << y;
            EXPECT_EQ(result.pixel(5 + x, y) | 0xFF000000u, expected[y][x])
                << "disabled image at " << x << "," << y;
        }
}

TEST(DisabledGlyph, OnlySingleImageGlyphsGetASecondImage)
{
    plat::TForm form;
    auto *single = new plat::TSpeedButton(&form);
    single->SetGlyph(sampleGlyph());
    auto *twice = new plat::TBitBtn(&form);
    QImage pair(10, 5, QImage::Format_RGB32);
    pair.fill(T);
    twice->SetGlyph(pair);
    // Already two images, so the helper must leave this glyph untouched; the button with no glyph
    // stays empty with one image.
    twice->SetNumGlyphs(2);
    auto *empty = new plat::TSpeedButton(&form);

    PrepareDisabledImages(&form);
    EXPECT_EQ(single->NumGlyphs(), 2);
    EXPECT_EQ(single->Glyph().width(), 10);
    EXPECT_EQ(twice->NumGlyphs(), 2);
    EXPECT_EQ(twice->Glyph(), pair);
    EXPECT_EQ(empty->NumGlyphs(), 1);
    EXPECT_TRUE(empty->Glyph().isNull());
}

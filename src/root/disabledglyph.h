#pragma once

#include <QImage>

namespace plat {
class TComponent;
}

namespace zami {

//! Gives every image button the window owns whose glyph holds one image a
//! second, disabled image. Release 7 leaves the glyphs alone.
void PrepareDisabledImages(plat::TComponent *window);

//! The glyph widened to twice its width: the image, then its disabled form
//! (dark pixels and light pixels touching the transparent colour drawn as
//! an embossed mask in highlight and shadow on the button face). The
//! transparent colour is the bottom-left pixel.
QImage MakeDisabledGlyph(const QImage &glyph, QRgb face, QRgb highlight, QRgb shadow);

} // namespace zami

#pragma once

#include <QImage>

namespace plat {
class TImageList;
}

namespace zami {

//! The pictures the single-table window adds, drawn here.
enum TSingleImage { siOK, siCancel, siColorFilter, siCalculator, siCount };

//! One 18 by 18 picture with a transparent background.
QImage DrawSingleImage(TSingleImage image);
//! ImageList1 gets OK and Cancel (10 and 11, after the browse pictures);
//! imgSingle the colour filter and calculator; SortMapList the ascending
//! and descending title marks.
void FillSingleImages(plat::TImageList *toolImages, plat::TImageList *singleImages,
                      plat::TImageList *sortImages);

} // namespace zami

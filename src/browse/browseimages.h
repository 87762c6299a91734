#pragma once

#include <QImage>

namespace plat {
class TImageList;
}

namespace zami {

//! The pictures of the browse/edit tool bar, in image-list order.
enum TBrowseImage {
    biAdd,
    biQuery,
    biEdit,
    biDelete,
    biPrint,
    biFirst,
    biPrior,
    biNext,
    biLast,
    biRefresh,
    biCount
};

//! One 18 by 18 picture, drawn here (transparent background).
QImage DrawBrowseImage(TBrowseImage image);
//! Replaces the list's images by the browse/edit pictures.
void FillBrowseImages(plat::TImageList *list);

} // namespace zami

/*
 * Checks that FillBrowseImages replaces whatever an 18×18 image list already holds with exactly
 * biCount pictures, each really drawn (neither blank nor solid) and each different from every
 * other.
 */
#include "browse/browseimages.h"
#include "platform/widgets/imagelist.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zami;

namespace {

// Counts pixels whose alpha is above zero, so a fully transparent image gives 0 and a fully opaque
// 18×18 one gives 324.
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

TEST(BrowseImages, TenDistinctPicturesFillTheToolBarList)
{
    plat::TImageList list;
    list.SetWidth(18);
    list.SetHeight(18);
    list.Add(QImage(18, 18, QImage::Format_ARGB32)); // replaced, not kept
    FillBrowseImages(&list);
    ASSERT_EQ(list.Count(), int(biCount));
    QSet<QByteArray> seen;
    for (int i = 0; i < list.Count(); ++i) {
        const QImage image = list.GetImage(i).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(18, 18)) << i;
        const int painted = paintedPixels(image);
        // A picture, not an empty square and not a filled one.
        EXPECT_GT(painted, 12) << i;
        EXPECT_LT(painted, 18 * 18) << i;
        seen.insert(
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    // The raw bytes of each picture go into a set, so any two identical pictures collapse into one
    // entry and the size falls short of biCount.
    EXPECT_EQ(seen.size(), int(biCount));
}

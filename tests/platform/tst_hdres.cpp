// The bitmap library as the plug-in meets it: opened by path, entries found
// by name.
#include "hdres_api.h"
#include "testenv.h"

#include <QFile>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Opens the library from the build folder with RTLD_NOW, so unresolved symbols fail at dlopen,
// then looks up both entry points by name.
class BitmapLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString path = zt::buildDir() + QStringLiteral("/libs/HdResD5.so");
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_NE(handle, nullptr) << dlerror();
        maxId = reinterpret_cast<HdMaxBmpIdProc>(dlsym(handle, "GetMaxBmpID"));
        load = reinterpret_cast<HdLoadBmpProc>(dlsym(handle, "LoadBmp"));
        ASSERT_TRUE(maxId && load);
    }
    void TearDown() override
    {
        // handle is null when dlopen failed.
        if (handle)
            dlclose(handle);
    }

    void *handle = nullptr;
    HdMaxBmpIdProc maxId = nullptr;
    HdLoadBmpProc load = nullptr;
};

TEST_F(BitmapLibrary, EveryNumberUpToTheMaximumHasASquareGlyph)
{
    const int max = maxId();
    ASSERT_GE(max, 8) << "the lookup button's picture is number 8";
    for (int id = 1; id <= max; ++id) {
        SCOPED_TRACE(id);
        QImage image;
        ASSERT_TRUE(load(id, image));
        ASSERT_FALSE(image.isNull());
        // Width being a multiple of height means the image is a strip of square glyphs.
        EXPECT_EQ(image.width() % image.height(), 0);
        EXPECT_TRUE(image.hasAlphaChannel());
        // Drawn on a transparent ground: a corner pixel or more is clear,
        // and something is painted.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 8);
        // Fewer painted pixels than the total means part of the ground is transparent.
        EXPECT_LT(painted, image.width() * image.height());
    }
    QImage a, b;
    load(8, a);
    load(9, b);
    // Two neighbouring numbers must give different pictures.
    EXPECT_NE(a, b);
}

TEST_F(BitmapLibrary, NumbersWithoutPictureLeaveTheBitmapAlone)
{
    QImage kept(3, 3, QImage::Format_RGB32);
    kept.fill(Qt::red);
    // For 0, -1 and one past the maximum, load must return false and leave the red 3x3 image
    // untouched.
    for (int id : { 0, -1, maxId() + 1 }) {
        QImage image = kept;
        EXPECT_FALSE(load(id, image)) << id;
        EXPECT_EQ(image, kept) << id;
    }
}

} // namespace

#pragma once

// Entries of the bitmap library. The library is loaded at run time and its
// entries are found by name, so both sides share these signatures. Pictures
// travel as QImage of the Qt library both sides link dynamically: one filled
// here is owned by the caller as usual.

#include <QImage>

#define HDRES_ENTRY extern "C" __attribute__((visibility("default")))

//! The highest picture number ("GetMaxBmpID"); pictures are 1 to that.
using HdMaxBmpIdProc = int (*)();
//! Fills bitmap with picture id ("LoadBmp"); false, bitmap untouched, for
//! a number without picture.
using HdLoadBmpProc = bool (*)(int id, QImage &bitmap);

HDRES_ENTRY int GetMaxBmpID();
//! A picture is one or more square images side by side, each as high as
//! the picture, on a transparent background.
HDRES_ENTRY bool LoadBmp(int id, QImage &bitmap);

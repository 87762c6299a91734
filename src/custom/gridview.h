#pragma once

#include <QString>

namespace plat {
class TDataSet;
}

namespace zami {

//! A user's arrangement of a dataset's browse columns (field order, display
//! width, display format of number fields) in a grid view file: INI text
//! named baseName + ".ugs", one section per dataset, one line per field
//! "index;width[;format]". Each user has a folder of his own under the grid
//! view folder; a file directly in the grid view folder is the shared
//! default for users without one.
//!
//! The folder is always taken as a folder: a configured path without a
//! trailing separator gets one, so that the shared file lies inside it.

//! The section of a dataset: its name, with "_" + index for a detail
//! dataset ("CDSBODY" in its name) when index is not negative.
QString GridViewSection(const plat::TDataSet &dataSet, int index);
//! The user's file: folder/user/baseName.ugs (folder/baseName.ugs without a user).
QString UserGridViewFile(const QString &folder, const QString &userID, const QString &baseName);

//! Writes the dataset's current arrangement into the user's file, replacing
//! its section; creates the folders as needed. Throws plat::Exception when
//! the file cannot be written.
void SaveGridView(const QString &folder, const QString &userID, const QString &baseName,
                  plat::TDataSet &dataSet, int index = -1);
//! Applies the user's file, else the shared default; lines naming no field
//! of the dataset, and values that do not read, change nothing. False when
//! neither file exists.
bool LoadGridView(const QString &folder, const QString &userID, const QString &baseName,
                  plat::TDataSet &dataSet, int index = -1);

} // namespace zami

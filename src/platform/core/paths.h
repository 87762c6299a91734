#pragma once

#include <QString>

namespace plat {

//! Configured paths may carry Windows separators: "\" and "/" count alike and
//! are written as "/". A drive prefix ("D:"), a share prefix ("\\host") or a
//! leading separator makes a path absolute.
QString toLinuxPath(const QString &path);

bool isAbsolutePath(const QString &path);

//! True for a drive ("D:") or network-share ("\\host", "//host") prefix.
bool hasDriveOrSharePrefix(const QString &path);

//! The path with one trailing "/" (unless it already ends in "/" or "\"); an
//! empty path stays empty rather than becoming the root.
QString withTrailingSeparator(const QString &path);

} // namespace plat

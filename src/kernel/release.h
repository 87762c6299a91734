#pragma once

namespace zami {

//! The release this plug-in build is: 9 or 7. Shared code asks this where the
//! two releases differ in a detail; whole features live in release-only files.
int releaseNumber();

inline bool isRelease7() { return releaseNumber() == 7; }
inline bool isRelease9() { return releaseNumber() == 9; }

} // namespace zami

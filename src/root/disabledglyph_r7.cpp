#include "root/disabledglyph.h"

namespace zami {

// Release 7 buttons show their single image also when disabled.
void PrepareDisabledImages(plat::TComponent *) { }

} // namespace zami

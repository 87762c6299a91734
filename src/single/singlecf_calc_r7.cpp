#include "single/singlecf.h"

namespace zami {

// Release 7 has no calculator.
void TfrmSingle::RunCalculator(plat::TWinControl *) { }

} // namespace zami

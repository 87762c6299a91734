#pragma once

#include "root/brokers.h"

#include <QString>

namespace zami {

//! The detail rights of a window before the server's rights arrive:
//! elements 0..14 and 22..59.
TDetailRights InitialDetailRights();

//! The detail rights a POWER_DATA text grants.
//!
//! POWER_DATA is a comma list of items numbered from 0 (missing items count
//! as empty). A non-empty text grants 0..14 and 37, plus: item 1 "Y"/"y" 30;
//! item 2 "Y"/"y" 31; in item 3 (characters from 1, upper case only)
//! character 7 "Y" 32 or "R" 34, character 8 "Y" 33 or "R" 35, character 9
//! "Y" 36, characters 2..6 "Y" 38..42, characters 10..12 "Y" 43..45; item 4
//! characters 1..7 "Y" 46..52; item 5 characters 1..7 "Y" 53..59. An empty
//! text grants 15..29 alone, so nothing that needs element 32 or above.
//!
//! Example: ",Y,,XYYNNYYRYNNN" grants 0..14, 30, 32, 35, 36, 37, 38, 39, 42.
TDetailRights DetailRightsOfPowerData(const QString &powerData);

} // namespace zami

#include "platform/components/formloader.h"

// Release 7 designs that differ from release 9 are compiled in under
// ":/forms-r7" and found before the shared ones.
namespace {
const bool release7FormsFirst = [] {
    plat::addFormResourceFolder(QStringLiteral(":/forms-r7"));
    return true;
}();
} // namespace

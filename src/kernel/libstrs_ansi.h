#pragma once

#include "platform/core/olevariant.h"

#include <QByteArray>
#include <QString>

// Release 9 only: release 7 converts texts to wide strings but never back.

namespace zami {

//! The text in codePage (0 for the system code page); in the system code page when
//! codePage is not supported.
QByteArray WideToAnsi(const QString &text, int codePage);
//! The value with its texts turned into ANSI texts of codePage: a single value, the
//! elements of a one-dimensional array (nested arrays too) or of a two-dimensional one. A
//! failure is written to the alert log and the value comes back unchanged.
plat::OleVariant VariantToAnsi(const plat::OleVariant &value, int codePage);

} // namespace zami

#pragma once

#include "platform/core/olevariant.h"

#include <functional>

namespace zami::Internal {

using TextConversion = std::function<plat::OleVariant(const plat::OleVariant &)>;

//! The value with convert applied to a single value, to the elements of a one-dimensional
//! array (nested arrays recursively) or to those of a two-dimensional one; other arrays
//! stay as they are. A failure is logged under "libstrs" as logPrefix + message and the
//! value is returned unchanged.
plat::OleVariant convertVariantTexts(const plat::OleVariant &value, const TextConversion &convert,
                                     const QString &logPrefix);

} // namespace zami::Internal

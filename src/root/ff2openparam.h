#pragma once

#include "platform/core/olevariant.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zami {

//! What a lookup edit hands a program window to open its lookup window with
//! (GetBaseClassParam) and to deliver the chosen record (SetReturn): the
//! broker's lookup array, the window's date and rights settings, its text
//! conversions, caption and interface code page, and the chosen value.
class TFF2OpenParam : public QObject
{
    Q_OBJECT

public:
    //! Converts a value in place (interface or data texts).
    using TConvertValue = std::function<void(plat::OleVariant &value)>;

    explicit TFF2OpenParam(QObject *parent = nullptr)
        : QObject(parent)
    { }

    //! Takes the broker's lookup array: [table, number, keys, where, ...].
    void SetFF2OpenParam(const plat::OleVariant &param) { OpenParam = param; }

    plat::OleVariant OpenParam;
    QString DateSeparator;
    int DateStyle = 0;
    //! Detail rights 32 or 34: the lookup window's first rights flag.
    bool RightsFlag1 = false;
    //! Detail rights 33 or 35: the second.
    bool RightsFlag2 = false;
    bool FastInput = false;
    TConvertValue ConvertUIText;
    TConvertValue ConvertDataText;
    QString Caption;
    QString CodePage;
    //! The chosen record the lookup delivers back through SetReturn.
    plat::OleVariant ResultValue;
};

} // namespace zami

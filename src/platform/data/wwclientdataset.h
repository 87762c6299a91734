#pragma once

#include "platform/data/clientdataset.h"

#include <QStringList>

namespace plat {

//! The grid pack's client dataset: its ControlType lines ("FIELD;ControlType;
//! Parameters" each) are the dataset's editor registry in text form, so an
//! editor designed in a form reaches the grid and the query window, and one
//! registered in code shows in the lines.
class TwwClientDataSet : public TClientDataSet
{
    Q_OBJECT
    Q_PROPERTY(QStringList ControlType READ ControlType WRITE SetControlType)
    Q_PROPERTY(bool ValidateWithMask READ ValidateWithMask WRITE SetValidateWithMask)

public:
    explicit TwwClientDataSet(TComponent *owner = nullptr);

    using TDataSet::ControlType;
    using TDataSet::SetControlType;
    //! The registered editors as lines, in registration order.
    QStringList ControlType() const;
    //! Replaces every registered editor; a line without a field or a type
    //! registers nothing.
    void SetControlType(const QStringList &lines);
    //! The control registered for a field (ignoring case): its type ("CheckBox",
    //! "CustomEdit", ...) and the rest of the line as parameters ("Y;N", a
    //! control name). False, with both cleared, when the field has none.
    bool GetControlType(const QString &fieldName, QString &controlType, QString &parameters) const;
    //! The designed switch of the pack's picture-mask check; the program
    //! registers no picture masks, so it is kept but checks nothing.
    bool ValidateWithMask() const { return m_validateWithMask; }
    void SetValidateWithMask(bool on) { m_validateWithMask = on; }

private:
    bool m_validateWithMask = false;
};

} // namespace plat

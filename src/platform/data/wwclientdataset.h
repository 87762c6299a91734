#pragma once

#include "platform/data/clientdataset.h"

#include <QStringList>

namespace plat {

//! The grid pack's client dataset: a client dataset that also records which
//! control edits each field ("FIELD;ControlType;Parameters" per line), so that
//! the grid and the query window can offer the same editor as the window.
class TwwClientDataSet : public TClientDataSet
{
    Q_OBJECT
    Q_PROPERTY(QStringList ControlType READ ControlType WRITE SetControlType)
    Q_PROPERTY(bool ValidateWithMask READ ValidateWithMask WRITE SetValidateWithMask)

public:
    explicit TwwClientDataSet(TComponent *owner = nullptr);

    QStringList ControlType() const { return m_controlType; }
    void SetControlType(const QStringList &lines) { m_controlType = lines; }
    //! The control registered for a field (ignoring case): its type ("CheckBox",
    //! "CustomEdit", ...) and the rest of the line as parameters ("Y;N", a
    //! control name). False, with both cleared, when the field has none.
    bool GetControlType(const QString &fieldName, QString &controlType, QString &parameters) const;
    //! The designed switch of the pack's picture-mask check; the program
    //! registers no picture masks, so it is kept but checks nothing.
    bool ValidateWithMask() const { return m_validateWithMask; }
    void SetValidateWithMask(bool on) { m_validateWithMask = on; }

private:
    QStringList m_controlType;
    bool m_validateWithMask = false;
};

} // namespace plat

/*
 * Shows the dataset's editor registry as "FIELD;Type;Parameters" lines, rebuilds the registry from
 * such lines and reads one field's entry back.
 */
#include "platform/data/wwclientdataset.h"

namespace plat {

TwwClientDataSet::TwwClientDataSet(TComponent *owner)
    : TClientDataSet(owner)
{ }

QStringList TwwClientDataSet::ControlType() const
{
    QStringList lines;
    for (const TControlType &t : ControlTypes())
        lines << t.FieldName + u';' + t.Type + u';' + t.Parameters;
    return lines;
}

void TwwClientDataSet::SetControlType(const QStringList &lines)
{
    // Clears first so that the lines replace the registered editors rather than adding to them.
    ClearControlTypes();
    // For example, "ACTIVE; CheckBox ;Y;N" registers field "ACTIVE" with type "CheckBox" and
    // parameters "Y;N".
    for (const QString &line : lines) {
        // Parameters keep their own ";" (checked and unchecked values).
        SetControlType(line.section(u';', 0, 0), line.section(u';', 1, 1).trimmed(),
                       line.section(u';', 2));
    }
}

bool TwwClientDataSet::GetControlType(const QString &fieldName, QString &controlType,
                                      QString &parameters) const
{
    const TControlType t = ControlType(fieldName);
    controlType = t.Type;
    parameters = t.Parameters;
    // A field without an entry has an empty type, which is what makes this return false.
    return !t.Type.isEmpty();
}

} // namespace plat

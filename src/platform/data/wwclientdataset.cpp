#include "platform/data/wwclientdataset.h"

namespace plat {

TwwClientDataSet::TwwClientDataSet(TComponent *owner)
    : TClientDataSet(owner)
{ }

bool TwwClientDataSet::GetControlType(const QString &fieldName, QString &controlType,
                                      QString &parameters) const
{
    controlType.clear();
    parameters.clear();
    const QString name = fieldName.trimmed();
    if (name.isEmpty())
        return false;
    for (const QString &line : m_controlType) {
        if (line.section(QLatin1Char(';'), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        controlType = line.section(QLatin1Char(';'), 1, 1).trimmed();
        if (controlType.isEmpty())
            return false;
        // Parameters keep their own ";" (checked and unchecked values).
        parameters = line.section(QLatin1Char(';'), 2);
        return true;
    }
    return false;
}

} // namespace plat

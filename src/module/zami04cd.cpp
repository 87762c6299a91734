/*
 * A data module that, after its base's construction step, looks up its field components by
 * "cdsMain" plus the field name and keeps typed pointers to them. A missing component, or one of
 * another type, leaves a null pointer. The MA001 validation hands the field to CheckKeyExists.
 */
#include "module/zami04cd.h"

#include "platform/data/field.h"

namespace zami {

TdmZami04::TdmZami04(plat::TComponent *owner)
    : TdmSingle(owner)
{ }

void TdmZami04::AfterConstruction()
{
    TdmSingle::AfterConstruction();
    const auto text = [this](const QString &name) {
        return qobject_cast<plat::TStringField *>(FindComponent(QStringLiteral("cdsMain") + name));
    };
    const auto number = [this](const QString &name) {
        return qobject_cast<plat::TFloatField *>(FindComponent(QStringLiteral("cdsMain") + name));
    };
    cdsMainCOMPANY = text(QStringLiteral("COMPANY"));
    cdsMainCREATOR = text(QStringLiteral("CREATOR"));
    cdsMainUSR_GROUP = text(QStringLiteral("USR_GROUP"));
    cdsMainCREATE_DATE = text(QStringLiteral("CREATE_DATE"));
    cdsMainMODIFIER = text(QStringLiteral("MODIFIER"));
    cdsMainMODI_DATE = text(QStringLiteral("MODI_DATE"));
    cdsMainFLAG = number(QStringLiteral("FLAG"));
    cdsMainMA001 = text(QStringLiteral("MA001"));
    cdsMainMA002 = text(QStringLiteral("MA002"));
    for (int i = 0; i < 12; ++i) {
        // Text fields are zero-padded and numeric fields are offset by 51. For example, i = 0
        // gives "UDF01" and "UDF51", and i = 11 gives "UDF12" and "UDF62".
        cdsMainUDFText[i] = text(QStringLiteral("UDF%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        cdsMainUDFNumber[i] = number(QStringLiteral("UDF%1").arg(51 + i));
    }
}

void TdmZami04::cdsMainMA001Validate(plat::TField *Sender)
{
    CheckKeyExists(Sender, QStringLiteral("CUSMA"), QStringLiteral("01"), QStringLiteral("MA001"),
                   QStringLiteral("E"));
}

} // namespace zami

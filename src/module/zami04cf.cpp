/*
 * Builds the contract item category window on top of the single-table window. The constructor
 * creates the window's data module, names it and sets it as DataModule. AfterConstruction runs the
 * base version first and then looks up the two edit controls by name. LoadClientSettings later
 * hands them over as the first and second edit controls.
 */
#include "module/zami04cf.h"

#include "controls/kvredit.h"
#include "module/zami04cd.h"

namespace zami {

TfrmZami04::TfrmZami04(plat::TComponent *owner)
    : TfrmSingle(owner)
{
    registerKvEditControls();
    dmZami04 = plat::Create<TdmZami04>(this);
    dmZami04->SetName(QStringLiteral("dmZami04"));
    DataModule = dmZami04;
}

void TfrmZami04::AfterConstruction()
{
    TfrmSingle::AfterConstruction();
    // qobject_cast yields null when no component has that name or it is of another class, so both
    // pointers may stay null.
    edMA001 = qobject_cast<TKvDBEdit *>(FindComponent(QStringLiteral("edMA001")));
    edMA002 = qobject_cast<TKvDBEdit *>(FindComponent(QStringLiteral("edMA002")));
}

TModuleWindowContract *TfrmZami04::NewWindow()
{
    return plat::Create<TfrmZami04>();
}

const QMetaObject *TfrmZami04::DataModuleClass() const
{
    return &TdmZami04::staticMetaObject;
}

void TfrmZami04::FormCreate(QObject *Sender)
{
    TfrmSingle::FormCreate(Sender);
    Version = QStringLiteral("20020708-3.1.0.0");
}

void TfrmZami04::LoadClientSettings()
{
    TfrmSingle::LoadClientSettings();
    FirstEditControl = edMA001;
    SecondEditControl = edMA002;
}

} // namespace zami

/*
 * A record list window and its data module. The constructor creates the data module, and
 * AfterConstruction binds the designed grid to it. Choosing a record writes ReturnCode and
 * ReturnValue, then ends the window modally or closes it.
 */
#include "plugin/frmrecordlist.h"

#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/widgets/wwdbgrid.h"

namespace zami {

TdmRecordList::TdmRecordList(plat::TComponent *owner)
    : TdmBase(owner)
{ }

TfrmRecordList::TfrmRecordList(plat::TComponent *owner)
    : TfrmBase(owner)
{
    Version = QStringLiteral("20020708-3.1.0.0");
    // The data module is created with the window as its owner and also stored as DataModule, so
    // the base form works on the same records this window reads.
    m_dm = plat::Create<TdmRecordList>(this);
    DataModule = m_dm;
}

void TfrmRecordList::AfterConstruction()
{
    TfrmBase::AfterConstruction();
    // The grid is found by its designed name; if the resources have no such grid, it stays null
    // and unbound.
    gdHead = qobject_cast<plat::TwwDBGrid *>(FindComponent(QStringLiteral("gdHead")));
    if (gdHead)
        gdHead->SetDataSource(m_dm->dsMain);
}

TModuleWindowContract *TfrmRecordList::NewWindow()
{
    return plat::Create<TfrmRecordList>();
}

const QMetaObject *TfrmRecordList::DataModuleClass() const
{
    return &TdmRecordList::staticMetaObject;
}

bool TfrmRecordList::SaveRecord()
{
    plat::TwwClientDataSet *records = m_dm->cdsMain;
    // A pending edit or insert is posted first, so the apply sends it too; if the apply fails, the
    // edit state is left as it was.
    if (records->State() == plat::dsEdit || records->State() == plat::dsInsert)
        records->Post();
    if (!m_dm->ApplyDataSet(records))
        return false;
    SetEditState(0);
    return true;
}

void TfrmRecordList::ChooseRecord()
{
    plat::TwwClientDataSet *records = m_dm->cdsMain;
    // Nothing is chosen while a record is being edited, or when the set is closed or empty.
    if (EditState != 0 || !records->Active() || records->IsEmpty())
        return;
    // Only the first name in the comma-separated KeyFields is used: "MA001, MA002" gives "MA001";
    // an empty KeyFields falls back to MA001.
    const QString keyName = m_dm->KeyFields.section(u',', 0, 0).trimmed();
    const plat::TField *key
        = records->FindField(keyName.isEmpty() ? QStringLiteral("MA001") : keyName);
    if (!key)
        return;
    ReturnCode = 1;
    ReturnValue = key->AsString().trimmed();
    if (IsModal())
        SetModalResult(plat::mrOk);
    else
        Close();
}

void TfrmRecordList::gdHeadDblClick(QObject *)
{
    ChooseRecord();
}

void TfrmRecordList::gdHeadKeyDown(QObject *, int &Key, int)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    // Key is zeroed so the grid does not also handle Enter.
    Key = 0;
    ChooseRecord();
}

} // namespace zami

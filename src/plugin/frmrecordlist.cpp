#include "plugin/frmrecordlist.h"

#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "platform/remote/socketconnection.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zami {

using plat::OleVariant;

namespace {

// "SELECT CUSMA.MA001,CUSMA.MA002 FROM ..." gives MA001 and MA002.
QStringList selectedColumns(const QString &select)
{
    const QString text = select.trimmed();
    const qsizetype from = text.indexOf(QStringLiteral(" FROM "), 0, Qt::CaseInsensitive);
    if (!text.startsWith(QStringLiteral("SELECT "), Qt::CaseInsensitive) || from < 0)
        return {};
    QStringList columns;
    for (const QString &item : text.mid(7, from - 7).split(u',', Qt::SkipEmptyParts))
        columns << item.section(u'.', -1).trimmed();
    return columns;
}

} // namespace

TdmRecordList::TdmRecordList(plat::TComponent *owner)
    : TdmRadical(owner)
{ }

void TdmRecordList::AfterConstruction()
{
    TdmRadical::AfterConstruction();
    cdsMain = qobject_cast<plat::TClientDataSet *>(FindComponent(QStringLiteral("cdsMain")));
}

bool TdmRecordList::IsLocalServer()
{
    return MIDAS->Address() == u"127.0.0.1";
}

TfrmRecordList::TfrmRecordList(plat::TComponent *owner)
    : TfrmRadical(owner)
{
    Version = QStringLiteral("20020708-3.1.0.0");
    m_dm = plat::Create<TdmRecordList>(this);
    DataModule = m_dm;
    auto *layout = new QVBoxLayout(widget());
    m_grid = new QTableWidget(widget());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_status = new QLabel(widget());
    layout->addWidget(m_grid);
    layout->addWidget(m_status);
    QObject::connect(m_grid, &QTableWidget::cellActivated, this,
                     [this](int row, int) { ChooseRow(row); });
}

TModuleWindowContract *TfrmRecordList::NewWindow()
{
    return plat::Create<TfrmRecordList>();
}

const QMetaObject *TfrmRecordList::DataModuleClass() const
{
    return &TdmRecordList::staticMetaObject;
}

bool TfrmRecordList::StartUp(const OleVariant &Params)
{
    if (!TfrmRadical::StartUp(Params))
        return false;
    plat::TClientDataSet *records = m_dm->cdsMain;
    if (!records || !records->Active())
        return true;
    QStringList columns = selectedColumns(Brokers->ServerValue(QStringLiteral("M11_SELECT")));
    if (columns.isEmpty()) {
        for (const plat::TField *field : records->Fields())
            columns << field->FieldName();
    }
    m_grid->setColumnCount(int(columns.size()));
    m_grid->setHorizontalHeaderLabels(columns);
    fillGrid();
    return true;
}

void TfrmRecordList::fillGrid()
{
    plat::TClientDataSet *records = m_dm->cdsMain;
    QStringList columns;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        columns << m_grid->horizontalHeaderItem(c)->text();
    m_grid->setRowCount(0);
    for (records->First(); !records->Eof(); records->Next()) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        for (int c = 0; c < columns.size(); ++c) {
            const plat::TField *field = records->FindField(columns[c]);
            m_grid->setItem(row, c, new QTableWidgetItem(field ? field->AsString() : QString()));
        }
    }
    m_status->setText(QStringLiteral("共 %1 笔").arg(m_grid->rowCount()));
    if (m_grid->rowCount() > 0)
        m_grid->selectRow(0);
}

void TfrmRecordList::ChooseRow(int row)
{
    const QTableWidgetItem *key = m_grid->item(row, 0);
    if (!key)
        return;
    ReturnCode = 1;
    ReturnValue = key->text();
    if (IsModal())
        SetModalResult(plat::mrOk);
    else
        Close();
}

} // namespace zami

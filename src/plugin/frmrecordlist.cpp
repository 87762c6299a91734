#include "plugin/frmrecordlist.h"

#include "kernel/orvaneini.h"
#include "kernel/programid.h"
#include "platform/core/exception.h"
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zami {

using plat::OleVariant;

namespace {

const QString MainProvider = QStringLiteral("pvdMain");

// Why the server refused the login, by its answer.
QString loginRefusal(int code, const QString &user, const QString &company, const QString &database)
{
    switch (code) {
    case 1:
        return QStringLiteral("公司数据库[%1]不存在").arg(database);
    case 2:
        return QStringLiteral("公司[%1]不存在或不使用数据库[%2]").arg(company, database);
    case 3:
        return QStringLiteral("用户[%1]不存在").arg(user);
    case 4:
        return QStringLiteral("应用服务器不认识本作业");
    default:
        return QStringLiteral("应用服务器拒绝登录(%1)").arg(code);
    }
}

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

QString quoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// The standard window events the controller hooks: shown, hidden, closing.
class TfrmRecordList::EventHook : public QObject
{
public:
    explicit EventHook(TfrmRecordList *window)
        : m_window(window)
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous())
                m_window->widgetShown();
            break;
        case QEvent::Hide:
            if (!event->spontaneous())
                m_window->widgetHidden();
            break;
        case QEvent::Close:
            m_window->widgetClosing();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TfrmRecordList *m_window;
};

TfrmRecordList::TfrmRecordList(plat::TComponent *owner)
    : TKVForm(owner)
    , m_hook(std::make_unique<EventHook>(this))
{
    Version = QStringLiteral("20020708-3.1.0.0");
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
    widget()->installEventFilter(m_hook.get());
    m_connection = new plat::TSocketConnection(this);
    m_cdsMain = new plat::TClientDataSet(this);
    m_cdsMain->SetName(QStringLiteral("cdsMain"));
    m_cdsMain->SetProviderName(MainProvider);
}

TfrmRecordList::~TfrmRecordList()
{
    m_destroying = true;
    if (OnDestroy)
        OnDestroy(this);
    widget()->removeEventFilter(m_hook.get());
    m_cdsMain->Close();
    m_connection->Close();
}

TModuleWindowContract *TfrmRecordList::NewWindow()
{
    return plat::Create<TfrmRecordList>();
}

bool TfrmRecordList::StartUp(const OleVariant &Params)
{
    Hide();
    if (!Params.isArray() || Params.dimCount() != 1 || Params.elementCount() < 3)
        throw plat::Exception(
            QStringLiteral("启动参数须为[用户代号, 公司代号, 公司数据库, 窗口句柄, 权限资料]"));
    m_user = Params.element(Params.lowBound(1)).toString().trimmed();
    m_company = Params.element(Params.lowBound(1) + 1).toString().trimmed();
    m_database = Params.element(Params.lowBound(1) + 2).toString().trimmed();
    m_programID = ProgramIDOfFile(ModuleFileName);
    if (m_programID.isEmpty())
        m_programID = QStringLiteral("ZAMI04");

    const TOrvaneIniC ini;
    if (!ini.ErrorCode.isEmpty())
        throw plat::Exception(QStringLiteral("客户端设定错误(%1)").arg(ini.ErrorCode));
    m_connection->SetAddress(ini.ServerList.element(0, 0).toString());
    m_connection->SetPort(ini.ServerList.element(1, 0).toInt());
    m_connection->SetServerName(QStringLiteral("Vemi11S.Class1"));

    const auto app = plat::ConnectAppServer(*m_connection).toObject();
    QList<OleVariant> login { OleVariant::arrayOf(
        { m_programID, m_user, m_company, m_database, false, false }) };
    const int answer = app->invoke(QStringLiteral("Connect"), login).toInt();
    if (answer != 0)
        throw plat::Exception(loginRefusal(answer, m_user, m_company, m_database));

    QHash<QString, QString> serverData;
    QList<OleVariant> none;
    for (const QString &line : app->invoke(QStringLiteral("SvrData"), none)
                                   .toString()
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        serverData.insert(line.section(u'=', 0, 0).toUpper(), line.section(u'=', 1));

    QList<OleVariant> query {
        QStringLiteral("SimpleSQL"),
        OleVariant::arrayOf(
            { QStringLiteral("SELECT MB002,MB011 FROM ADMMB WHERE MB001=") + quoted(m_programID),
              QStringLiteral("MB002,MB011"), m_database, QStringLiteral("N") }),
        OleVariant::arrayOf({ m_company, m_database })
    };
    const OleVariant names = app->invoke(QStringLiteral("GETCOUNTER"), query);
    m_programName = names.isArray() && names.elementCount() > 0
        ? names.element(0).element(ini.UICodePage == u"437" ? 1 : 0).toString()
        : m_programID;

    m_cdsMain->SetRemoteServer(m_connection);
    m_cdsMain->Open();
    QStringList columns = selectedColumns(serverData.value(QStringLiteral("M11_SELECT")));
    if (columns.isEmpty()) {
        for (const plat::TField *field : m_cdsMain->Fields())
            columns << field->FieldName();
    }
    m_grid->setColumnCount(int(columns.size()));
    m_grid->setHorizontalHeaderLabels(columns);
    fillGrid();
    SetCaption(QStringLiteral("%1[%2]").arg(m_programName, m_company));
    return true;
}

void TfrmRecordList::fillGrid()
{
    QStringList columns;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        columns << m_grid->horizontalHeaderItem(c)->text();
    m_grid->setRowCount(0);
    for (m_cdsMain->First(); !m_cdsMain->Eof(); m_cdsMain->Next()) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        for (int c = 0; c < columns.size(); ++c) {
            const plat::TField *field = m_cdsMain->FindField(columns[c]);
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

bool TfrmRecordList::IsWindowVisible() const
{
    return widget()->isVisible();
}

void TfrmRecordList::SetWindowVisible(bool Visible)
{
    if (Visible)
        Show();
    else
        Hide();
}

void TfrmRecordList::RestoreAndBringToFront()
{
    widget()->setWindowState(widget()->windowState() & ~Qt::WindowMinimized);
    widget()->raise();
    widget()->activateWindow();
}

quintptr TfrmRecordList::WindowHandle()
{
    return quintptr(widget()->winId());
}

void TfrmRecordList::widgetShown()
{
    if (TModuleWindowContract::OnShow)
        TModuleWindowContract::OnShow(this);
}

void TfrmRecordList::widgetHidden()
{
    if (!m_destroying && OnHide)
        OnHide(this);
}

// A window the user closes is freed, as a program's main window is; during
// a modal run the controller frees it once the run is over.
void TfrmRecordList::widgetClosing()
{
    if (m_destroying)
        return;
    TCloseAction action = TCloseAction::caFree;
    if (TModuleWindowContract::OnClose)
        TModuleWindowContract::OnClose(this, action);
    if (action == TCloseAction::caFree && !IsModal())
        deleteLater();
}

} // namespace zami

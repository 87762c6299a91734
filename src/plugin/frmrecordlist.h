#pragma once

#include "plugin/modulewindow.h"
#include "root/kvform.h"

#include <memory>

class QLabel;
class QObject;
class QTableWidget;

namespace plat {
class TClientDataSet;
class TSocketConnection;
} // namespace plat

namespace zami {

//! The program window the library offers until the module window exists:
//! logs in to the application server, opens the main provider and lists its
//! records. Enter or a double click on a record chooses it (ReturnCode 1,
//! ReturnValue its key) and closes the window.
class TfrmRecordList : public TKVForm, public TModuleWindowContract
{
    Q_OBJECT

public:
    explicit TfrmRecordList(plat::TComponent *owner = nullptr);
    ~TfrmRecordList() override;

    bool StartUp(const plat::OleVariant &Params) override;
    void ApplyRights() override { }
    QString BrokerUserID() const override { return m_user; }
    QString BrokerCompanyID() const override { return m_company; }
    QString BrokerProgramID() const override { return m_programID; }
    QString BrokerProgramName() const override { return m_programName; }
    void SetBrokerHostObject(const plat::OleVariant &HostObject) override { m_host = HostObject; }
    QObject *AsObject() override { return this; }
    bool IsWindowVisible() const override;
    void SetWindowVisible(bool Visible) override;
    void RestoreAndBringToFront() override;
    quintptr WindowHandle() override;
    int ShowModal() override { return TForm::ShowModal(); }
    bool IsDestroying() const override { return m_destroying; }

    //! The records listed: one row per record, the main table's columns.
    QTableWidget *Grid() const { return m_grid; }
    //! Chooses the record in that row (see the class comment).
    void ChooseRow(int row);

    //! A new window, completed from its resources.
    static TModuleWindowContract *NewWindow();

private:
    class EventHook;
    void widgetShown();
    void widgetHidden();
    void widgetClosing();
    void fillGrid();

    plat::OleVariant m_host;
    QString m_user, m_company, m_database, m_programID, m_programName;
    QTableWidget *m_grid = nullptr;
    QLabel *m_status = nullptr;
    std::unique_ptr<EventHook> m_hook;
    plat::TSocketConnection *m_connection = nullptr;
    plat::TClientDataSet *m_cdsMain = nullptr;
    bool m_destroying = false;
};

} // namespace zami

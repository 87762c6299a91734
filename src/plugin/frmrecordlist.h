#pragma once

#include "root/radicalcd.h"
#include "root/radicalcf.h"

class QLabel;
class QTableWidget;

namespace plat {
class TClientDataSet;
} // namespace plat

namespace zami {

//! The interim window's data module: the main provider's records.
class TdmRecordList : public TdmRadical
{
    Q_OBJECT

public:
    explicit TdmRecordList(plat::TComponent *owner = nullptr);
    void AfterConstruction() override;
    bool IsLocalServer() override;

    //! The main table's records, provider "pvdMain".
    plat::TClientDataSet *cdsMain = nullptr;
};

//! The program window the library offers until the module window exists:
//! starts as every program window does and lists the main provider's
//! records. Enter or a double click on a record chooses it (ReturnCode 1,
//! ReturnValue its key) and closes the window.
class TfrmRecordList : public TfrmRadical
{
    Q_OBJECT

public:
    explicit TfrmRecordList(plat::TComponent *owner = nullptr);

    bool StartUp(const plat::OleVariant &Params) override;
    const QMetaObject *DataModuleClass() const override;

    //! The records listed: one row per record, the main table's columns.
    QTableWidget *Grid() const { return m_grid; }
    //! Chooses the record in that row (see the class comment).
    void ChooseRow(int row);

    //! A new window, completed from its resources.
    static TModuleWindowContract *NewWindow();

private:
    void fillGrid();

    TdmRecordList *m_dm = nullptr;
    QTableWidget *m_grid = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace zami

#pragma once

#include "browse/basecd.h"
#include "browse/basecf.h"

namespace plat {
class TwwDBGrid;
} // namespace plat

namespace zami {

//! The interim window's data module: the main provider's records.
class TdmRecordList : public TdmBase
{
    Q_OBJECT

public:
    explicit TdmRecordList(plat::TComponent *owner = nullptr);
};

//! The program window the library offers until the module window exists:
//! a browse/edit window whose grid lists the main provider's records. Enter
//! or a double click on a record chooses it (ReturnCode 1, ReturnValue its
//! key) and closes the window.
class TfrmRecordList : public TfrmBase
{
    Q_OBJECT

public:
    explicit TfrmRecordList(plat::TComponent *owner = nullptr);
    //! Binds the designed grid to the data module's records.
    void AfterConstruction() override;

    const QMetaObject *DataModuleClass() const override;
    //! Posts and applies the record; back to browse state when the server took it.
    bool SaveRecord() override;

    //! The records listed.
    plat::TwwDBGrid *Grid() const { return gdHead; }
    //! Chooses the current record (see the class comment).
    void ChooseRecord();

    //! A new window, completed from its resources.
    static TModuleWindowContract *NewWindow();

    plat::TwwDBGrid *gdHead = nullptr;

    Q_INVOKABLE void gdHeadDblClick(QObject *Sender);
    Q_INVOKABLE void gdHeadKeyDown(QObject *Sender, int &Key, int Shift);

private:
    TdmRecordList *m_dm = nullptr;
};

} // namespace zami

#pragma once

#include "single/singlecf.h"

namespace zami {

class TKvDBEdit;
class TdmZami04;

//! The window of the contract item category program: the category code and
//! name on the detail page; a new record starts in the code, a change in
//! the name. Everything else comes from the single-table window.
class TfrmZami04 : public TfrmSingle
{
    Q_OBJECT

public:
    explicit TfrmZami04(plat::TComponent *owner = nullptr);
    void AfterConstruction() override;

    const QMetaObject *DataModuleClass() const override;
    //! The single-table window's, then the code and the name as the first
    //! and second edit controls.
    void LoadClientSettings() override;

    //! A new window, completed from its resources: the library's main window class.
    static TModuleWindowContract *NewWindow();

    TdmZami04 *dmZami04 = nullptr;
    TKvDBEdit *edMA001 = nullptr, *edMA002 = nullptr;

    //! The single-table window's creation, then the program version.
    Q_INVOKABLE void FormCreate(QObject *Sender);
};

} // namespace zami

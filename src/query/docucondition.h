#pragma once

#include "platform/core/olevariant.h"
#include "root/kvform.h"

namespace plat {
class TBitBtn;
class TEdit;
class TLabel;
} // namespace plat

namespace zami {

class TBrokers;

//! Asks the name a query scheme is saved under. A name the user already
//! has for the program is taken only when the user agrees to replace it.
class TfrmDocuCondition : public TKVForm
{
    Q_OBJECT

public:
    explicit TfrmDocuCondition(plat::TComponent *owner = nullptr);

    plat::TLabel *Label1 = nullptr;
    plat::TEdit *edConName = nullptr;
    plat::TBitBtn *btnOk = nullptr, *btnCancel = nullptr;

    //! Whose schemes the name is checked against; without a broker no name exists yet.
    TBrokers *Brokers = nullptr;
    //! Set when the user agreed to replace the scheme of that name.
    bool Replace = false;

    //! Shows the dialog modally: (name, replace flag), or an empty array on Cancel.
    plat::OleVariant Execute();
    //! Whether the user already has a scheme of that name for the program.
    bool SchemeExists(const QString &name);

    Q_INVOKABLE void FormCreate(QObject *Sender);
    Q_INVOKABLE void FormKeyPress(QObject *Sender, QChar &Key);
    Q_INVOKABLE void btnOkClick(QObject *Sender);

private:
    QString langText(const char *key, const QString &defaultText) const;
};

} // namespace zami

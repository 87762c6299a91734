#pragma once

#include "root/kvform.h"

namespace plat {
class TWinControl;
} // namespace plat

namespace zami {

class TBrokers;

//! The base of the system's modal dialogs: takes its owner window's broker
//! and date settings and caption, translates itself, moves on with Enter
//! and routes the lookup keys F2 to F4.
class TfrmKVDialog : public TKVForm
{
    Q_OBJECT

public:
    explicit TfrmKVDialog(plat::TComponent *owner = nullptr);

    int DateStyle = 0;
    QString DateSeparator;
    //! The owner's broker, not owned.
    TBrokers *Brokers = nullptr;

    //! Each gives Control the focus when it can take it.
    virtual void HandleF2Key(int &Key, plat::TWinControl *Control);
    virtual void HandleF3Key(int &Key, plat::TWinControl *Control);
    virtual void HandleF4Key(int &Key, plat::TWinControl *Control);

    Q_INVOKABLE void FormCreate(QObject *sender);
    Q_INVOKABLE void FormKeyDown(QObject *sender, int &Key, int Shift);
    Q_INVOKABLE void FormKeyPress(QObject *sender, QChar &Key);
    Q_INVOKABLE void FormShow(QObject *sender);

protected:
    void MessageReceived(plat::TMessageEvent &message) override;
};

} // namespace zami

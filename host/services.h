#pragma once

#include "hostserver.h"
#include "messagetable.h"
#include "platform/remote/automation.h"

#include <functional>
#include <memory>

class QWidget;

namespace halden {

//! What the host's automation objects share: the login, the server
//! connection and what the host program itself does for them.
struct THostContext
{
    TLoginFacts Login;
    //! Null until connected.
    std::shared_ptr<THostServer> Server;
    //! Interface code page of the client ("936", "950", "437").
    QString UICodePage = QStringLiteral("936");
    //! Starts a program for ExecWork: (Q [user, company, program, handle],
    //! Param, Options, var Result); the codes of ExecWork.
    std::function<int(const plat::OleVariant &, const plat::OleVariant &, const plat::OleVariant &,
                      plat::OleVariant &)>
        RunProgram;
    //! Shows the help of (program prefix, topic).
    std::function<void(const QString &, const QString &)> ShowHelp;

    //! The server; EHostError when not connected.
    THostServer &server() const;
};

//! The owner window of a dialog from the window handle a caller passed.
QWidget *WindowOfHandle(const plat::OleVariant &handle);

//! "HaldenWorkCenter.Validator": key checks and data reads by (table, number).
class TValidator : public plat::AutomationBase
{
public:
    explicit TValidator(std::shared_ptr<THostContext> context);

    int ProductID = 3;
    QString BaseLimited = QStringLiteral("N");

private:
    bool check(const QString &command, QList<plat::OleVariant> &args);
    bool queryMaxSeq(QList<plat::OleVariant> &args);

    std::shared_ptr<THostContext> m_context;
};

//! "HaldenWorkCenter.Pellor": the lookup, phrase, character and calculator windows.
class TLookupServer : public plat::AutomationBase
{
public:
    explicit TLookupServer(std::shared_ptr<THostContext> context);

    //! The user's phrases kept on the application server.
    QStringList LoadPhrases(const QString &user, const QString &company);
    void SavePhrases(const QString &user, const QString &company, const QStringList &phrases);

private:
    plat::OleVariant f2GetData(QList<plat::OleVariant> &args);
    int getPhrase(QList<plat::OleVariant> &args);

    std::shared_ptr<THostContext> m_context;
};

//! "HaldenWorkCenter.Counter": the command gateway and the system settings.
class TCounter : public plat::AutomationBase
{
public:
    explicit TCounter(std::shared_ptr<THostContext> context);

private:
    std::shared_ptr<THostContext> m_context;
};

} // namespace halden

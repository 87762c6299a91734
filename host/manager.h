#pragma once

#include "services.h"

namespace halden {

//! The version of the plug-in contract this host offers.
constexpr int HostDependencyVersion = 8000;

//! "HaldenWorkCenter.Manager": the host's work-center object that a program
//! window reaches through its controller's HostObject.
class THaldenManager : public plat::AutomationBase
{
public:
    explicit THaldenManager(std::shared_ptr<THostContext> context);

    const std::shared_ptr<THostContext> &Context() const { return m_context; }
    //! The text a program window receives for (kind, code): Simplified
    //! Chinese for a Chinese interface (the window converts it for a
    //! Traditional one, as it does its own texts), English for code page 437.
    QString MessageText(const QString &kind, const QString &code) const;
    //! The text in the host's own interface language, for its own dialogs.
    QString HostMessageText(const QString &kind, const QString &code) const;

private:
    int execWork(QList<plat::OleVariant> &args);

    std::shared_ptr<THostContext> m_context;
    plat::OleVariant m_validator, m_pellor, m_counter;
};

//! The failure codes of ExecWork and their meaning.
enum TExecWorkResult {
    ewNoProgramFile = -1,
    ewLoadFailed = -2,
    ewNoComponent = -3,
    ewRightsError = -4,
    ewNoRights = -5,
    ewStartFailed = -6,
    ewUnexpected = -7,
};

//! Registers "HaldenWorkCenter.Manager" with this process's class factories,
//! so that a stand-alone start of a program window can create it; each new
//! manager gets a context from `makeContext`.
void RegisterManagerClass(std::function<std::shared_ptr<THostContext>()> makeContext);

} // namespace halden

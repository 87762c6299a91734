#include "manager.h"

namespace halden {

using plat::OleVariant;

THaldenManager::THaldenManager(std::shared_ptr<THostContext> context)
    : plat::AutomationBase(QStringLiteral("HaldenWorkCenter.Manager"))
    , m_context(std::move(context))
{
    addProperty(QStringLiteral("DependencyVersion"),
                [] { return OleVariant(HostDependencyVersion); });
    addProperty(QStringLiteral("VersionType"), [] { return OleVariant(1); });
    addProperty(QStringLiteral("ProductID"), [] { return OleVariant(3); });
    addMethod(QStringLiteral("GetMessage"), 2, [this](QList<OleVariant> &a) {
        return OleVariant(MessageText(a[0].toString(), a[1].toString()));
    });
    // One service object of each kind for the manager's life.
    addProperty(QStringLiteral("Com_Validator"), [this] {
        if (m_validator.isEmpty())
            m_validator = OleVariant(std::make_shared<TValidator>(m_context));
        return m_validator;
    });
    addProperty(QStringLiteral("Com_Pellor"), [this] {
        if (m_pellor.isEmpty())
            m_pellor = OleVariant(std::make_shared<TLookupServer>(m_context));
        return m_pellor;
    });
    addProperty(QStringLiteral("Com_Counter"), [this] {
        if (m_counter.isEmpty())
            m_counter = OleVariant(std::make_shared<TCounter>(m_context));
        return m_counter;
    });
    addMethod(QStringLiteral("ExecWork"), 5,
              [this](QList<OleVariant> &a) { return OleVariant(execWork(a)); });
    addMethod(QStringLiteral("CallHelp"), 1, [this](QList<OleVariant> &a) {
        const OleVariant topic = a[0];
        if (!topic.isArray() || topic.elementCount() < 2)
            throw EHostError(QStringLiteral("CallHelp 需要[作业前缀, 帮助主题]"));
        if (m_context->ShowHelp)
            m_context->ShowHelp(topic.element(topic.lowBound(1)).toString(),
                                topic.element(topic.lowBound(1) + 1).toString());
        return OleVariant();
    });
    // Connect([user, company, database, password]): a manager created
    // outside the host (a stand-alone start) connects to the configured
    // server and, given the login facts, logs on with the password and keeps
    // them for its service objects.
    addMethod(QStringLiteral("Connect"), 0, 4, [this](QList<OleVariant> &a) {
        const TLoginFacts facts { a.value(0).toString().trimmed(), a.value(1).toString().trimmed(),
                                  a.value(2).toString().trimmed() };
        if (!m_context->Server)
            m_context->Server = THostServer::FromClientConfig();
        if (a.isEmpty()) {
            m_context->Server->LookupModule();
            return OleVariant(0);
        }
        try {
            m_context->Server->CheckLogin(facts, a.value(3).toString());
        } catch (...) {
            // A later attempt may name another company: start with a fresh session.
            m_context->Server.reset();
            throw;
        }
        m_context->Login = facts;
        return OleVariant(0);
    });
    // The session ticket of the login, for connections the program opens
    // itself; empty before a login.
    addProperty(QStringLiteral("SessionTicket"), [this] {
        return OleVariant(m_context->Server ? QString::fromLatin1(m_context->Server->Ticket())
                                            : QString());
    });
}

QString THaldenManager::MessageText(const QString &kind, const QString &code) const
{
    const TMessageLanguage language
        = LanguageOfCodePage(m_context->UICodePage) == TMessageLanguage::English
        ? TMessageLanguage::English
        : TMessageLanguage::Simplified;
    return TMessageTable::Shipped().Text(kind, code, language);
}

QString THaldenManager::HostMessageText(const QString &kind, const QString &code) const
{
    return TMessageTable::Shipped().Text(kind, code, LanguageOfCodePage(m_context->UICodePage));
}

// ExecWork(Q, Param, Options, Kind, var Result): Q is [user, company,
// program, caller's window handle].
int THaldenManager::execWork(QList<OleVariant> &args)
{
    const OleVariant q = args[0];
    if (!q.isArray() || q.elementCount() < 3)
        return ewUnexpected;
    if (!m_context->RunProgram)
        return ewUnexpected;
    OleVariant result;
    int rc = ewUnexpected;
    try {
        rc = m_context->RunProgram(q, args[1], args[2], result);
    } catch (const std::exception &) {
        rc = ewUnexpected;
    }
    args[4].assignThrough(result);
    return rc;
}

void RegisterManagerClass(std::function<std::shared_ptr<THostContext>()> makeContext)
{
    plat::registerClassFactory(
        QStringLiteral("HaldenWorkCenter.Manager"),
        [makeContext](const QString &) { return std::make_shared<THaldenManager>(makeContext()); });
}

} // namespace halden

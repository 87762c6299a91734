#pragma once

#include "module.h"
#include "provider.h"
#include "session.h"

#include <memory>

namespace zami::server {

//! "Vemi11S.Class1": the main remote data module of a client session.
class VemiModule : public ServerModule
{
public:
    explicit VemiModule(ServerConfig config = serverConfig());
    ~VemiModule() override;

    //! Login: [program, user, company, database, flag, flag]; 0 when logged
    //! in, 1 unknown database, 2 unknown company, 3 unknown user, 4 unknown
    //! program, 5 malformed request. A remote client's ticket must prove
    //! that user, company and database (else 3, 2 or 1). After a refusal the
    //! session stays open for another attempt, and every call that needs a
    //! login raises plat::LoginRefusedClass with the refusal's answer as its
    //! code.
    int connect(const QList<plat::OleVariant> &args);
    //! The command gateway.
    plat::OleVariant getCounter(const QString &name, const plat::OleVariant &params,
                                const plat::OleVariant &context);

protected:
    //! After a refused login the refusal tells the caller why, as for an
    //! in-process client.
    [[noreturn]] void refuseUnproven(const QString &member) override;

private:
    int login(const QList<plat::OleVariant> &args);
    plat::OleVariant logon(QList<plat::OleVariant> &args);
    plat::OleVariant logoff(const QList<plat::OleVariant> &args);
    DatabaseSession &session();
    //! Creates pvdMain and pvdColor over the program's main table once.
    void tableProviders();
    void checkDatabase(const plat::OleVariant &database);
    QString serverData();
    plat::OleVariant simpleSql(const plat::OleVariant &params);
    plat::OleVariant transactionSql(const plat::OleVariant &params);
    plat::OleVariant getUserDefine(const plat::OleVariant &params);
    plat::OleVariant setUserDefine(const plat::OleVariant &params);
    //! Refuses settings of any company or user but the session's.
    void requireOwnSettings(const QString &company, const QString &user);
    plat::OleVariant queryUdfData(const plat::OleVariant &params);
    //! Per related value of a rule: whether it is a number.
    QList<bool> relatedNumbers(const QString &expression, const QList<plat::OleVariant> &values);
    static plat::OleVariant numberOf(const plat::OleVariant &value, int index);
    plat::OleVariant systemInfo(const QString &company);
    plat::OleVariant checkValue(const plat::OleVariant &params);
    plat::OleVariant queryMaxSeq(const plat::OleVariant &params);
    plat::OleVariant baseLimitedRecs(const QString &prefix, const QString &where, int count);
    QString insertScheme(const QList<plat::OleVariant> &a);
    QString deleteScheme(const QList<plat::OleVariant> &a);
    QString renameScheme(const QList<plat::OleVariant> &from, const QList<plat::OleVariant> &to);
    void dropProviders();
    QString text(ServerText code) const { return serverText(code, language()); }

    ServerConfig m_config;
    std::unique_ptr<DatabaseSession> m_session;
    QString m_program, m_user, m_company, m_group;
    bool m_admin = false;
    //! The answer of the last refused login; 0 when none was refused.
    int m_refusal = 0;
    int m_topRow = 0;
    std::unique_ptr<TableProvider> m_main;
    std::unique_ptr<ColorProvider> m_color;
    std::unique_ptr<SchemeProvider> m_schemes;
};

} // namespace zami::server

/*
 * Serves the "Vemi11S.Class1" module: the constructor binds each member and provider name to a
 * lambda. Connect, or the gateway branch of GETCOUNTER, attaches a DatabaseSession and records the
 * user, company, program and group. Every data path goes through session(), which throws the
 * remembered Connect refusal or a not-logged-in error. Logon and Logoff issue and revoke tickets
 * and set or drop the session's proof. Table and color providers are built lazily from the
 * program's M11_TABLE setting and share m_topRow. GETCOUNTER dispatches text commands for SQL,
 * user settings, value checks and serial numbers, with actsFor as the one ownership rule.
 */
#include "vemimodule.h"

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace zami::server {

using plat::OleVariant;

namespace {

// The UD003 scope of settings shared by all programs. getUserDefine applies it before the
// program's own scope.
const QString AllPrograms = QStringLiteral("********************");

//! A settings document: the root element with its attributes and simple children.
struct SettingsDoc
{
    // Name of the root element; setUserDefine uses it as the section key in UD004.
    QString root;
    QXmlStreamAttributes attributes;
    // Child elements in document order, as name and text pairs. Duplicate names are all kept.
    QList<std::pair<QString, QString>> children;

    // The root comes from depth 1. Each depth-2 element becomes one pair whose value is its text,
    // with the text of any nested elements joined in. Returns nullopt on an XML error or when
    // there is no root element.
    static std::optional<SettingsDoc> parse(const QString &text)
    {
        SettingsDoc doc;
        QXmlStreamReader xml(text);
        int depth = 0;
        QString child;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                if (depth == 1) {
                    doc.root = xml.name().toString();
                    doc.attributes = xml.attributes();
                } else if (depth == 2) {
                    child = xml.name().toString();
                    doc.children.append(
                        { child, xml.readElementText(QXmlStreamReader::IncludeChildElements) });
                    // readElementText consumes the child's end tag, so the depth raised above is
                    // undone here; no end-element event for that child will follow.
                    --depth;
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        if (xml.hasError() || doc.root.isEmpty())
            return std::nullopt;
        return doc;
    }
    // Replaces the first child with this name, or appends a new one at the end. Existing keys keep
    // their position.
    void set(const QString &name, const QString &value)
    {
        for (auto &c : children) {
            if (c.first == name) {
                c.second = value;
                return;
            }
        }
        children.append({ name, value });
    }
    // Writes the root, its original attributes and every child as a text element. Any markup in a
    // value is escaped rather than nested.
    QString text() const
    {
        QString out;
        QXmlStreamWriter w(&out);
        w.writeStartElement(root);
        w.writeAttributes(attributes);
        for (const auto &c : children)
            w.writeTextElement(c.first, c.second);
        w.writeEndElement();
        return out;
    }
};

// One rule for every path to a user's own data, saved schemes and
// settings: a session logged in as a user acts only as that user,
// administrators too. Only the gateway of a session that logged in no one
// acts for the user it names: the host's own, which logged its user in.
bool actsFor(const QString &loggedIn, const QString &named, bool viaGateway)
{
    // With no Connect login, only the gateway acts, and only for a non-blank name. For example,
    // ("", "ann", true) is true and ("", "ann", false) is false. With a login the names must match
    // exactly, so ("ann", "ANN", …) is false.
    if (loggedIn.isEmpty())
        return viaGateway && !named.trimmed().isEmpty();
    return named == loggedIn;
}

bool isXmlName(const QString &name)
{
    // A name must start with a letter or underscore, followed by letters, digits, underscore, dot
    // or hyphen.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return re.match(name).hasMatch();
}

} // namespace

// Members are registered with their argument counts. Connect, Logon, Logoff, SvrData, WhatIs and
// GETCOUNTER get Access::Open; the data members use the default access.
VemiModule::VemiModule(ServerConfig config)
    : ServerModule(QStringLiteral("Vemi11S.Class1"))
    , m_config(std::move(config))
{
    addMember(
        "Connect", 1, [this](QList<OleVariant> &a) { return OleVariant(connect(a)); },
        Access::Open);
    addMember(
        "Logon", 1, [this](QList<OleVariant> &a) { return logon(a); }, Access::Open);
    addMember(
        "Logoff", 0, [this](QList<OleVariant> &a) { return logoff(a); }, Access::Open);
    // Empty for a session not logged in: the client reads it after every Connect.
    addMember(
        "SvrData", 0, [this](QList<OleVariant> &) { return OleVariant(serverData()); },
        Access::Open);
    auto whatIs = [this](QList<OleVariant> &a) -> OleVariant {
        // The argument is trimmed and upper-cased, so "today" matches. TODAY uses the server's
        // local date. Unknown names throw with the original text.
        const QString what = a[0].toString().trimmed().toUpper();
        if (what == u"SQLTYPE")
            return 0;
        if (what == u"TODAY")
            return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        throw plat::Exception(QStringLiteral("WhatIs knows no \"%1\"").arg(a[0].toString()));
    };
    addMember("WhatIs", 1, whatIs, Access::Open);
    // Building the providers first makes this throw when the session is not logged in or the
    // program has no main table.
    addMember("GetRecCount", 0, [this](QList<OleVariant> &) {
        tableProviders();
        return OleVariant(qint64(m_main->recordCount()));
    });
    addMember("GetBaseLimitedRecs", 3, [this](QList<OleVariant> &a) {
        return baseLimitedRecs(a[0].toString(), a[1].toString(), a[2].toInt());
    });
    // UF002 IN (user, '') sorted descending puts the user's own format before the shared one,
    // because any non-empty string sorts after ''. The form key is upper-cased.
    addMember("GetFormat", 2, [this](QList<OleVariant> &a) -> OleVariant {
        const QList<Row> rows = session().writer().queryReadOnly(
            QStringLiteral(
                "SELECT UF004 FROM ADMUF WHERE UF001 = ? AND UF003 = ? AND UF002 IN (?, '') "
                "ORDER BY UF002 DESC"),
            { a[0].toString(), a[1].toString().toUpper(), m_user });
        return rows.isEmpty() ? QString() : rows.first().value(0).toString();
    });
    addMember("SetTopRow", 1, [this](QList<OleVariant> &a) {
        // Negative rows are clamped to 0. Both table providers read this value through the pointer
        // they were given.
        m_topRow = qMax(0, a[0].toInt());
        return OleVariant();
    });
    addMember("LoadTable", 1, [this](QList<OleVariant> &a) {
        // Calling session() first makes a refused or unlogged session fail with that reason before
        // the ownership check.
        session();
        const QList<OleVariant> p = argList(a[0]);
        if (!actsFor(m_user, p.value(0).toString(), false))
            throw plat::Exception(text(ServerText::SchemeOfOthersRead));
        static_cast<SchemeProvider &>(provider("pvdConSave"))
            .select(p.value(0).toString(), p.value(1).toString());
        return OleVariant();
    });
    addMember("InsertConTable", 1,
              [this](QList<OleVariant> &a) { return OleVariant(insertScheme(argList(a[0]))); });
    addMember("DeleteConTable", 1,
              [this](QList<OleVariant> &a) { return OleVariant(deleteScheme(argList(a[0]))); });
    addMember("ChangeConName", 2, [this](QList<OleVariant> &a) {
        return OleVariant(renameScheme(argList(a[0]), argList(a[1])));
    });
    // The third argument, the context, is optional; a.value(2) yields an empty variant when it is
    // missing.
    addMember(
        "GETCOUNTER", 2,
        [this](QList<OleVariant> &a) { return getCounter(a[0].toString(), a[1], a.value(2)); },
        Access::Open);
    // Providers are created on first request, which needs a logged-in session.
    addProvider(QStringLiteral("pvdMain"), [this]() -> Provider & {
        tableProviders();
        return *m_main;
    });
    addProvider(QStringLiteral("pvdColor"), [this]() -> Provider & {
        tableProviders();
        return *m_color;
    });
    // Created once. The predicate ties every later selection to actsFor without the gateway
    // exception. The first selection is the logged-in user's schemes for the program.
    addProvider(QStringLiteral("pvdConSave"), [this]() -> Provider & {
        if (!m_schemes) {
            m_schemes = std::make_unique<SchemeProvider>(
                QStringLiteral("pvdConSave"), session(),
                [this](const QString &user) { return actsFor(m_user, user, false); });
            m_schemes->select(m_user, m_program);
        }
        return *m_schemes;
    });
}

VemiModule::~VemiModule()
{
    // Releases the providers while the session they were built with still exists, because members
    // are destroyed only after this body runs.
    dropProviders();
}

void VemiModule::dropProviders()
{
    m_main.reset();
    m_color.reset();
    m_schemes.reset();
}

void VemiModule::refuseUnproven(const QString &member)
{
    // With a remembered refusal, session() throws that refusal first, so the client learns why
    // Connect failed instead of getting the base class's answer.
    if (m_refusal != 0)
        session();
    ServerModule::refuseUnproven(member);
}

DatabaseSession &VemiModule::session()
{
    // The Connect code itself is cast to ServerText for the message and passed as the error
    // number.
    if (m_refusal != 0)
        throw plat::EOleException(serverText(ServerText(m_refusal), language()),
                                  QLatin1String(plat::LoginRefusedClass), m_refusal);
    if (!m_session)
        throw plat::EOleException(serverText(ServerText::NotLoggedIn, language()),
                                  QStringLiteral("ENotLoggedIn"), int(ServerText::NotLoggedIn));
    return *m_session;
}

// The main table's name is SD003 of the program's M11_TABLE row in ADMSD. A missing row gives an
// empty name, which findTable does not find, so the call throws.
void VemiModule::tableProviders()
{
    // session() runs before the early return, so a refusal or logoff is caught on every call even
    // after the providers exist.
    DatabaseSession &s = session();
    if (m_main)
        return;
    const QList<Row> rows = s.writer().queryReadOnly(
        QStringLiteral("SELECT SD003 FROM ADMSD WHERE SD001 = ? AND SD002 = 'M11_TABLE'"),
        { m_program });
    const TableDef *table = findTable(rows.value(0).value(0).toString());
    if (!table)
        throw plat::Exception(QStringLiteral("The program %1 has no main table").arg(m_program));
    // Both providers get &m_topRow, so SetTopRow moves them together.
    m_main = std::make_unique<TableProvider>(QStringLiteral("pvdMain"), s, *table, &m_topRow);
    m_color = std::make_unique<ColorProvider>(QStringLiteral("pvdColor"), s, *table, m_program,
                                              &m_topRow);
}

int VemiModule::connect(const QList<OleVariant> &args)
{
    // A new login ends the one before, whatever its answer; a refused one is
    // remembered, so that the client's next calls say why they fail.
    dropProviders();
    // The previous session, providers and identity are cleared before the new attempt, so a
    // refused Connect leaves nothing of the old login.
    m_session.reset();
    m_topRow = 0;
    m_program.clear();
    m_user.clear();
    m_company.clear();
    m_group.clear();
    m_admin = false;
    // The same code is returned to the client and kept for session() to report later.
    m_refusal = login(args);
    return m_refusal;
}

int VemiModule::login(const QList<OleVariant> &args)
{
    QList<OleVariant> a = args;
    // Accepts either the fields themselves or a single array holding them.
    if (a.size() == 1 && a[0].isArray())
        a = a[0].toList();
    // Fewer than four fields answers 5, the malformed-login code.
    if (a.size() < 4)
        return 5;
    const QString program = a[0].toString().trimmed().toUpper();
    const QString user = a[1].toString().trimmed();
    const QString company = a[2].toString().trimmed();
    const QString database = a[3].toString().trimmed();
    // A remote client must present a ticket covering the requested user, company and database.
    // Proof is set whenever the ticket is valid, even if this request is then refused.
    if (isRemote()) {
        std::optional<TicketFacts> facts;
        const int refusal
            = checkTicket(m_config, remoteClient().ticket, user, company, database, &facts);
        // A valid ticket proves who the client is, whatever it asked for.
        if (facts)
            setProof(remoteClient().ticket, *facts);
        if (refusal != LogonOk)
            return refusal;
    }

    // Codes 1 to 4 follow in check order: database, company, user, program.
    std::unique_ptr<DatabaseSession> s = DatabaseSession::open(m_config, database);
    if (!s)
        return 1;
    Database &db = s->writer();
    const QList<Row> companies
        = db.queryReadOnly(QStringLiteral("SELECT MB003 FROM KVRMB WHERE MB001 = ?"), { company });
    if (companies.isEmpty()
        || companies.first().value(0).toString().compare(database, Qt::CaseInsensitive) != 0)
        return 2;
    // Only the user's existence in KVRMA is checked here; MA003 and MA004 are read for the group
    // and admin flag.
    const QList<Row> users = db.queryReadOnly(
        QStringLiteral("SELECT MA003, MA004 FROM KVRMA WHERE MA001 = ?"), { user });
    if (users.isEmpty())
        return 3;
    if (db.queryReadOnly(QStringLiteral("SELECT MB001 FROM ADMMB WHERE MB001 = ?"), { program })
            .isEmpty())
        return 4;
    // State is assigned only after every check has passed, so a refusal leaves the fields as
    // connect cleared them.
    m_program = program;
    m_user = user;
    m_company = company;
    m_group = users.first().value(0).toString();
    // Only exactly "Y" in MA004 grants admin.
    m_admin = users.first().value(1).toString() == u"Y";
    // The session is attached before ownership moves into m_session. The object's address does not
    // change on the move.
    attach(*s);
    m_session = std::move(s);
    return 0;
}

// Logon([user, company, database, password], var Answer): the Logon code;
// Answer receives the ticket, or the reason of a refusal. A remote client's
// session is proven by it from then on.
OleVariant VemiModule::logon(QList<OleVariant> &a)
{
    const QList<OleVariant> r = argList(a[0]);
    LogonAnswer answer;
    if (r.size() < 4) {
        answer.text = QStringLiteral("Logon needs [user, company, database, password]");
    } else {
        // The password travels as UTF-8 bytes, and the peer address only for remote clients. The
        // request's copy is zeroed after the logon.
        LogonRequest request { r[0].toString(), r[1].toString(), r[2].toString(),
                               r[3].toString().toUtf8(),
                               isRemote() ? remoteClient().peerAddress : QString() };
        answer = zami::server::logon(m_config, request);
        request.password.fill('\0');
    }
    // Maps each refusal to a localized text; an unmapped code falls back to MalformedLogin.
    static const QHash<int, ServerText> texts {
        { LogonUnknownDatabase, ServerText::UnknownDatabase },
        { LogonUnknownCompany, ServerText::UnknownCompany },
        { LogonRefused, ServerText::WrongUserOrPassword },
        { LogonMalformed, ServerText::MalformedLogin },
        { LogonThrottled, ServerText::TooManyLogons },
    };
    if (answer.code != LogonOk)
        answer.text = serverText(texts.value(answer.code, ServerText::MalformedLogin), language());
    if (answer.code == LogonOk && isRemote())
        setProof(answer.ticket, answer.facts);
    // The second argument is written through: the ticket on success, otherwise the reason.
    if (a.size() > 1)
        a[1].assignThrough(answer.code == LogonOk ? QString::fromLatin1(answer.ticket)
                                                  : answer.text);
    return int(answer.code);
}

// Logoff([ticket]): forgets the ticket, by default the session's own, which
// then proves nothing more. Whether it was known.
OleVariant VemiModule::logoff(const QList<OleVariant> &a)
{
    // A local session has no ticket of its own, so Logoff without an argument finds no database
    // there and answers false.
    const QByteArray own = isRemote() ? remoteClient().ticket : QByteArray();
    // A missing or blank argument means the session's own ticket.
    const QByteArray ticket = a.isEmpty() || a[0].isBlank() ? own : a[0].toString().toLatin1();
    bool known = false;
    const QString database = ticketDatabase(ticket);
    // The ticket is revoked in the database it names, which need not be this session's.
    if (!database.isEmpty()) {
        if (const auto s = DatabaseSession::open(m_config, database))
            known = revokeTicket(s->writer(), ticket);
    }
    // The session ends only when its own ticket is revoked. Revoking any other ticket leaves
    // proof, providers and session in place.
    if (!own.isEmpty() && ticket == own) {
        dropProof();
        dropProviders();
        m_session.reset();
    }
    return known;
}

QString VemiModule::serverData()
{
    // Tests m_session rather than m_refusal, so a session attached by GETCOUNTER's gateway branch
    // also answers.
    if (!m_session)
        return {};
    Database &db = m_session->writer();
    QStringList lines;
    // Rights come from the user's KVRMF row for the program, falling back to the group's row.
    QList<Row> rights = db.queryReadOnly(
        QStringLiteral("SELECT MF003, MF004, MF005 FROM KVRMF WHERE MF001 = ? AND MF002 = ?"),
        { m_user, m_program });
    if (rights.isEmpty())
        rights = db.queryReadOnly(
            QStringLiteral("SELECT MF003, MF004, MF005 FROM KVRMF WHERE MF001 = ? AND MF002 = ?"),
            { m_group, m_program });
    QString power = rights.value(0).value(0).toString();
    // An administrator with no row in either gets the built-in power string; non-admins then get
    // an empty POWER_DATA.
    if (rights.isEmpty() && m_admin)
        power = QStringLiteral(",Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY");
    QStringList groups;
    // Administrators list every group in KVRMA, quoted and comma-joined, for example "'A','B'".
    // Others list only their own group.
    if (m_admin) {
        for (const Row &r :
             db.queryReadOnly(QStringLiteral("SELECT DISTINCT MA003 FROM KVRMA ORDER BY MA003")))
            groups << u'\'' + r.value(0).toString() + u'\'';
    } else {
        groups << u'\'' + m_group + u'\'';
    }
    lines << QStringLiteral("USER_GROUP=") + m_group;
    // Empty when there is no rights row.
    lines << QStringLiteral("EX_POWER=") + rights.value(0).value(1).toString();
    lines << QStringLiteral("GROUP_LIST=") + groups.join(u',');
    lines << QStringLiteral("POWER_DATA=") + power;
    const QString limited = rights.value(0).value(2).toString();
    // An empty MF005 reads as "N".
    lines << QStringLiteral("BaseLimited=") + (limited.isEmpty() ? QStringLiteral("N") : limited);
    // Every ADMSD setting of the program follows as NAME=value, including M11_TABLE.
    // baseLimitedRecs parses its TABLE and KEY entries from these lines.
    for (const Row &r : db.queryReadOnly(
             QStringLiteral("SELECT SD002, SD003 FROM ADMSD WHERE SD001 = ? ORDER BY SD002"),
             { m_program }))
        lines << r.value(0).toString() + u'=' + r.value(1).toString();
    return lines.join(QStringLiteral("\r\n"));
}

void VemiModule::checkDatabase(const OleVariant &database)
{
    const QString name = database.toString().trimmed();
    // A blank name skips the check; otherwise it must equal the session's database, ignoring case.
    // session() throws when there is no session.
    if (!name.isEmpty() && name.compare(session().database(), Qt::CaseInsensitive) != 0)
        throw plat::Exception(QStringLiteral("The database %1 is not this session's database %2")
                                  .arg(name, session().database()));
}

OleVariant VemiModule::getCounter(const QString &name, const OleVariant &params,
                                  const OleVariant &context)
{
    // The context is [company, database].
    const QList<OleVariant> ctx = argList(context);
    requireTicket(m_config, ctx.value(0).toString(), ctx.value(1).toString());
    // Gateway branch: it runs only without a session and without a refused Connect, and only when
    // the context gives company and database. m_program stays empty, so tableProviders and
    // relatedNumbers find no program rules.
    if (!m_session && m_refusal == 0 && ctx.size() >= 2) {
        // The host's counter talks to the gateway without a program login.
        std::unique_ptr<DatabaseSession> s
            = DatabaseSession::open(m_config, ctx[1].toString().trimmed());
        if (!s)
            throw plat::Exception(QStringLiteral("There is no database %1").arg(ctx[1].toString()));
        const QList<Row> companies
            = s->writer().queryReadOnly(QStringLiteral("SELECT MB003 FROM KVRMB WHERE MB001 = ?"),
                                        { ctx[0].toString().trimmed() });
        // The company must use the named database, as at Connect.
        if (companies.isEmpty()
            || companies.first().value(0).toString().compare(s->database(), Qt::CaseInsensitive)
                != 0)
            throw plat::Exception(QStringLiteral("The company %1 does not use the database %2")
                                      .arg(ctx[0].toString(), ctx[1].toString()));
        m_company = ctx[0].toString().trimmed();
        // With proof from a ticket the user is the proven one; without it m_user stays empty and
        // actsFor falls back to the gateway rule.
        if (proof())
            m_user = proof()->user;
        attach(*s);
        m_session = std::move(s);
    }
    // Runs for an existing session too, so a context naming another database throws.
    if (ctx.size() >= 2)
        checkDatabase(ctx[1]);
    // Commands are trimmed and case-insensitive; CHECKVALUE and QUERYDATA share one handler.
    const QString command = name.trimmed().toUpper();
    if (command == u"SIMPLESQL")
        return simpleSql(params);
    if (command == u"TRANSACTIONSQL")
        return transactionSql(params);
    if (command == u"GETUSERDEFINE")
        return getUserDefine(params);
    if (command == u"SETUSERDEFINE")
        return setUserDefine(params);
    if (command == u"QUERYUDFDATA")
        return queryUdfData(params);
    if (command == u"CHECKVALUE" || command == u"QUERYDATA")
        return checkValue(params);
    if (command == u"QUERYMAXSEQ")
        return queryMaxSeq(params);
    if (command == u"GETSYSINFO")
        return systemInfo(argList(params).value(0).toString());
    throw plat::Exception(QStringLiteral("GETCOUNTER knows no command \"%1\"").arg(name));
}

OleVariant VemiModule::simpleSql(const OleVariant &params)
{
    // Parameters are [statement, comma-separated column names, database]; the database is checked
    // against the session.
    const QList<OleVariant> p = argList(params);
    if (p.isEmpty())
        throw plat::Exception(QStringLiteral("SimpleSQL needs a statement"));
    checkDatabase(p.value(2));
    DatabaseSession &s = session();
    // The client's SQL is translated into the session's dialect before it runs.
    const QString sql = s.dialect().translateQuery(p[0].toString());
    QStringList columns;
    const QList<Row> rows = s.clientQuery(sql, {}, &columns);
    const QStringList wanted = p.value(1).toString().split(u',', Qt::SkipEmptyParts);
    // With no column list, every column is returned in query order.
    if (wanted.isEmpty())
        return rowsToVariant(rows);
    QList<int> indexes;
    for (const QString &w : wanted) {
        int found = -1;
        // Each wanted name takes the first column it matches, ignoring case. Columns [MA001,
        // MA002] and "ma002, MA001" give indexes [1, 0]; a repeated name repeats its column.
        for (int i = 0; i < columns.size() && found < 0; ++i) {
            if (columns[i].compare(w.trimmed(), Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found < 0)
            throw plat::Exception(QStringLiteral("The answer has no column %1").arg(w.trimmed()));
        indexes << found;
    }
    QList<Row> picked;
    picked.reserve(rows.size());
    for (const Row &r : rows) {
        Row out;
        for (int i : indexes)
            out << r[i];
        picked << out;
    }
    return rowsToVariant(picked);
}

OleVariant VemiModule::transactionSql(const OleVariant &params)
{
    const QList<OleVariant> p = argList(params);
    // p[0] is a list of statements; blank ones are skipped.
    const QList<OleVariant> statements = argList(p.value(0));
    DatabaseSession &s = session();
    QStringList translated;
    // All statements are translated before the transaction starts, so a translation error throws
    // before anything runs.
    for (const OleVariant &st : statements) {
        if (!st.toString().trimmed().isEmpty())
            translated << s.dialect().translateChange(st.toString());
    }
    qint64 changed = 0;
    inTransaction(s.writer(), [&] {
        {
            ClientStatements client(s.writer());
            for (const QString &sql : translated)
                changed += s.writer().execute(sql);
        }
        s.checkClientBeforeCommit();
    });
    // Returns the sum of affected rows over all statements.
    return changed;
}

OleVariant VemiModule::getUserDefine(const OleVariant &params)
{
    // Parameters are [company, user, program, name], and ownership is checked before reading.
    const QList<OleVariant> p = argList(params);
    if (p.size() < 4)
        throw plat::Exception(
            QStringLiteral("GetUserDefine needs company, user, program and name"));
    requireOwnSettings(p[0].toString(), p[1].toString());
    // Both scopes are read in one query; the program is upper-cased to match UD003.
    const QList<Row> rows = session().writer().queryReadOnly(
        QStringLiteral(
            "SELECT UD003, UD005 FROM USERDEF WHERE UD001 = ? AND UD002 = ? AND UD004 = ? "
            "AND UD003 IN (?, ?)"),
        { p[0].toString(), p[1].toString(), p[3].toString(), p[2].toString().toUpper(),
          AllPrograms });
    // The common scope first, the program's own entries override it key by key.
    std::optional<SettingsDoc> merged;
    // For example, common A=1, B=2 and program B=3 merge to A=1, B=3. The root and attributes come
    // from the first document parsed. Rows that do not parse are skipped.
    for (const QString &scope : { AllPrograms, p[2].toString().toUpper() }) {
        for (const Row &r : rows) {
            if (r.value(0).toString() != scope)
                continue;
            const auto doc = SettingsDoc::parse(r.value(1).toString());
            if (!doc)
                continue;
            if (!merged) {
                merged = doc;
            } else {
                for (const auto &c : doc->children)
                    merged->set(c.first, c.second);
            }
        }
    }
    // Returns an empty variant when neither scope has a parseable row.
    if (!merged)
        return {};
    return merged->text();
}

void VemiModule::requireOwnSettings(const QString &company, const QString &user)
{
    session();
    // The company must match exactly; the user goes through actsFor with the gateway exception
    // allowed.
    if (company != m_company || !actsFor(m_user, user, true))
        throw plat::Exception(text(ServerText::SettingsOfOthers));
}

OleVariant VemiModule::setUserDefine(const OleVariant &params)
{
    const QList<OleVariant> p = argList(params);
    if (p.size() < 5)
        throw plat::Exception(
            QStringLiteral("SetUserDefine needs company, user, scope, key and value"));
    const QString company = p[0].toString(), user = p[1].toString();
    requireOwnSettings(company, user);
    // The scope is trimmed and upper-cased, so it matches how getUserDefine asks for the program's
    // scope.
    const QString scope = p[2].toString().trimmed().toUpper();
    const QString path = p[3].toString().trimmed();
    const QString value = p[4].toString();
    QString key;
    std::optional<SettingsDoc> whole;
    // The path "." replaces the whole section with the value, whose root names the section.
    if (path == u".") {
        whole = SettingsDoc::parse(value);
        if (!whole)
            throw plat::Exception(QStringLiteral("SetUserDefine: the value is no XML document"));
    } else {
        // Otherwise the path is "section/key". For example "Grid/Width" gives section "Grid" and
        // key "Width", starting from an empty Grid document.
        const QStringList parts = path.split(u'/');
        if (parts.size() != 2 || !isXmlName(parts[0]) || !isXmlName(parts[1]))
            throw plat::Exception(
                QStringLiteral("SetUserDefine: \"%1\" is no section/key path").arg(path));
        key = parts[1];
        whole = SettingsDoc { parts[0], {}, {} };
    }
    const QString section = whole->root;
    DatabaseSession &s = session();
    Database &db = s.writer();
    // Read and written in one transaction, the row locked while the key is
    // set, so that two sessions setting keys of one section keep both.
    inTransaction(db, [&] {
        // FOR UPDATE is added only on PostgreSQL; other engines run the plain select inside the
        // transaction.
        const QList<Row> rows = db.query(
            QStringLiteral("SELECT UD005 FROM USERDEF WHERE UD001 = ? AND UD002 = ? AND UD003 = ? "
                           "AND UD004 = ?")
                + (db.kind() == Database::Kind::PostgreSQL ? QStringLiteral(" FOR UPDATE")
                                                           : QString()),
            { company, user, scope, section });
        // In whole-document mode the stored text is overwritten. In key mode the stored document
        // is the base when it parses; otherwise a new document with just this key replaces it.
        SettingsDoc doc = *whole;
        if (!key.isEmpty()) {
            if (!rows.isEmpty()) {
                if (const auto existing = SettingsDoc::parse(rows.first().value(0).toString()))
                    doc = *existing;
            }
            doc.set(key, value);
        }
        if (rows.isEmpty())
            db.execute(QStringLiteral("INSERT INTO USERDEF (UD001, UD002, UD003, UD004, UD005) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       { company, user, scope, section, doc.text() });
        else
            db.execute(QStringLiteral("UPDATE USERDEF SET UD005 = ? WHERE UD001 = ? AND UD002 = ? "
                                      "AND UD003 = ? AND UD004 = ?"),
                       { doc.text(), company, user, scope, section });
        s.checkClientBeforeCommit();
    });
    // Returns an empty string on success; failures throw.
    return QString();
}

// Rule language of TL013: a read-only SQL expression, or a whole SELECT,
// in the client dialect. ":1", ":2", ... stand for the related values in
// order, ":TODAY" for today as YYYYMMDD, ":USER" and ":COMPANY" for the
// session's. Every value is bound, never pasted in, and typed, so that "+"
// joins texts and adds numbers alike on both engines: a related value is a
// number when its item of the program's stored rule (TL012, "TABLE.COLUMN"
// and a type letter) names a number column, or, for an expression that is
// no stored rule, when it arrives as a number; anything else is text.
// The answer is the first column of the first row.
OleVariant VemiModule::queryUdfData(const OleVariant &params)
{
    const QList<OleVariant> p = argList(params);
    const QString expr = p.value(0).toString().trimmed();
    if (expr.isEmpty())
        throw plat::Exception(QStringLiteral("QueryUDFData needs an expression"));
    // p[2] is the database and p[4] the related values.
    checkDatabase(p.value(2));
    const QList<OleVariant> values = argList(p.value(4));
    DatabaseSession &s = session();
    // Returns one flag per related value, saying whether it binds as a number.
    const QList<bool> numeric = relatedNumbers(expr, values);

    // A text stands inside a string function the dialect knows, so that "+"
    // beside it becomes a join; replacing nothing leaves it as it is.
    const QString textMark = QStringLiteral("REPLACE(?, '', '')");
    const QString numberMark = QStringLiteral("CAST(? AS DOUBLE PRECISION)");
    Row bound;
    QString sql;
    QChar quote;
    // Copies the expression one character at a time while replacing :names. Inside '…' or "…" text
    // is copied unchanged, so ":1" in a literal stays text. A doubled quote closes and reopens,
    // which copies the same characters.
    for (qsizetype i = 0; i < expr.size(); ++i) {
        const QChar c = expr[i];
        if (!quote.isNull()) {
            sql += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            sql += c;
            continue;
        }
        // A bare "?" outside quotes is refused, so every placeholder is one this loop wrote and
        // the bound values line up with them in order.
        if (c == u'?')
            throw plat::Exception(
                QStringLiteral("QueryUDFData: a value is written :1, :2, ..., not \"?\""));
        // A colon at the very end is copied as is.
        if (c != u':' || i + 1 >= expr.size()) {
            sql += c;
            continue;
        }
        qsizetype j = i + 1;
        // A name runs over letters, digits and underscores: ":1" gives index 1, while ":12abc" is
        // not a number and throws as an unknown name.
        while (j < expr.size() && (expr[j].isLetterOrNumber() || expr[j] == u'_'))
            ++j;
        const QString name = expr.mid(i + 1, j - i - 1).toUpper();
        bool isIndex = false;
        const int index = name.toInt(&isIndex);
        if (isIndex) {
            if (index < 1 || index > values.size())
                throw plat::Exception(
                    QStringLiteral("QueryUDFData: there is no related value :%1").arg(index));
            const OleVariant &value = values[index - 1];
            // For example, ":1 + :2" with values [5, "x"] and no stored rule becomes "CAST(? AS
            // DOUBLE PRECISION) + REPLACE(?, '', '')" bound to [5.0, "x"].
            if (numeric[index - 1]) {
                sql += numberMark;
                bound << numberOf(value, index);
            } else {
                sql += textMark;
                // A blank value binds as a null string.
                bound << (value.isBlank() ? QString() : value.toString());
            }
        } else {
            QString text;
            if (name == u"TODAY")
                text = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
            else if (name == u"USER")
                text = m_user;
            else if (name == u"COMPANY")
                text = m_company;
            else
                throw plat::Exception(QStringLiteral("QueryUDFData: unknown name :%1").arg(name));
            // An empty :USER or :COMPANY throws. The gateway branch without proof, for example,
            // leaves m_user empty.
            if (text.isEmpty())
                throw plat::Exception(
                    QStringLiteral("QueryUDFData: :%1 needs a session logged in with Connect")
                        .arg(name));
            sql += textMark;
            bound << text;
        }
        // Resumes after the name; the loop's ++i moves to j.
        i = j - 1;
    }
    // A bare expression such as "1 + :1" becomes a SELECT.
    if (!sql.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive))
        sql = QStringLiteral("SELECT ") + sql;
    const QList<Row> rows = s.clientQuery(s.dialect().translateQuery(sql), bound, nullptr, 1);
    // The answer is the first column of the first row, wrapped as an array inside an array; the
    // result is empty when no row comes back.
    if (rows.isEmpty())
        return {};
    return OleVariant::arrayOf({ OleVariant::arrayOf({ rows.first().value(0) }) });
}

QList<bool> VemiModule::relatedNumbers(const QString &expression, const QList<OleVariant> &values)
{
    QList<bool> numeric;
    // Rules are looked up only with a program. They match the trimmed TL013 text exactly and use
    // the first row in TL011 order.
    const QList<Row> rules = m_program.isEmpty()
        ? QList<Row>()
        : session().writer().queryReadOnly(
            QStringLiteral(
                "SELECT TL012 FROM ADMTL WHERE TL003 = ? AND TRIM(TL013) = ? ORDER BY TL011"),
            { m_program, expression });
    if (rules.isEmpty()) {
        // Without a rule, a value is numeric exactly when its dereferenced variant is.
        for (const OleVariant &v : values)
            numeric << v.deref().isNumeric();
        return numeric;
    }
    // For example, item "CUSMA.MA001X" gives table CUSMA and column MA001, since chopped(1) drops
    // the type letter. Only the column's own type decides. Values beyond the listed items count as
    // text.
    const QStringList items = rules.first().value(0).toString().split(u';', Qt::SkipEmptyParts);
    for (int i = 0; i < values.size(); ++i) {
        const QString item = items.value(i).trimmed();
        const TableDef *table = findTable(item.section(u'.', 0, 0));
        const QString name = item.section(u'.', 1);
        const ColumnDef *column
            = table && !name.isEmpty() ? table->column(name.chopped(1)) : nullptr;
        numeric << (column
                    && (column->type == ColumnDef::Integer || column->type == ColumnDef::Float));
    }
    return numeric;
}

OleVariant VemiModule::numberOf(const OleVariant &value, int index)
{
    // Blank or all-space values bind as SQL null.
    if (value.isBlank() || value.toString().trimmed().isEmpty())
        return OleVariant::null();
    if (value.isNumeric())
        return value.toDouble();
    bool ok = false;
    // The text is trimmed before parsing, so " 12.5 " gives 12.5 and "12a" throws.
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok)
        throw plat::Exception(
            QStringLiteral("QueryUDFData: the related value :%1 \"%2\" is not a number")
                .arg(index)
                .arg(value.toString()));
    return number;
}

namespace {

// The checks and reads behind the host validator's CheckValue and QueryData
// (Table, No, Keys): the keys bind to the placeholders in order. A single
// record answers its values as one array; `rows` answers every row.
struct ValueCheck
{
    // Upper-case table name that the first parameter is matched against.
    const char *table;
    // Check number, compared exactly after trimming.
    const char *no;
    // Statement whose "?" placeholders take the keys in order.
    const char *sql;
    // True to answer every row, false to answer the first row's values.
    bool rows;
};

const ValueCheck ValueChecks[] = {
    { "CUSMA", "01", "SELECT MA001, MA002 FROM CUSMA WHERE MA001 = ?", false },
    { "ADMMB", "06",
      "SELECT MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011, MB012, "
      "MB013 FROM ADMMB WHERE MB001 = ?",
      false },
    { "ADMMD", "03", "SELECT MD002, MD003, MD004 FROM ADMMD WHERE MD001 = ? ORDER BY MD002", true },
    { "NUMFD", "01", "SELECT FD002, FD003, FD004 FROM NUMFD WHERE FD001 = ? ORDER BY FD002", true },
    { "F2LINK", "01", "SELECT LK004, LK005 FROM F2LINK WHERE LK001 = ? AND LK002 = ? AND LK003 = ?",
      false },
    { "DOCUS", "01",
      "SELECT NCONDITION FROM CONSAVE WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
      false },
    { "INVMB", "12", "SELECT MB025, MB026 FROM INVMB WHERE MB001 = ?", false },
    { "CMSMV", "07", "SELECT MV003, MV004 FROM CMSMV WHERE MV001 = ?", false },
    { "INVMH", "01", "SELECT MH002 FROM INVMH WHERE MH001 = ?", true },
};

} // namespace

// CheckValue / QueryData [Table, No, Keys]: the answer, or Empty when
// nothing matches (the validator's false).
OleVariant VemiModule::checkValue(const OleVariant &params)
{
    const QList<OleVariant> p = argList(params);
    // The table is upper-cased and the number only trimmed, so "01" and "1" are different checks.
    const QString table = p.value(0).toString().trimmed().toUpper();
    const QString no = p.value(1).toString().trimmed();
    const ValueCheck *check = nullptr;
    for (const ValueCheck &c : ValueChecks) {
        if (table == QLatin1String(c.table) && no == QLatin1String(c.no))
            check = &c;
    }
    if (!check)
        throw plat::Exception(
            QStringLiteral("There is no check %1 number %2").arg(p.value(0).toString(), no));
    const QString sql = QString::fromLatin1(check->sql);
    const QList<OleVariant> keys = argList(p.value(2));
    // Whether a scheme name is taken is the owner's business only.
    if (table == u"DOCUS" && !actsFor(m_user, keys.value(1).toString(), true))
        throw plat::Exception(text(ServerText::SchemeOfOthersRead));
    Row bound;
    // Binds one key per "?", in order; missing keys bind empty strings.
    for (qsizetype i = 0; i < sql.count(u'?'); ++i)
        bound << keys.value(i).toString();
    const QList<Row> rows = session().writer().queryReadOnly(sql, bound);
    if (rows.isEmpty())
        return {};
    if (check->rows)
        return rowsToVariant(rows);
    // A single-record check answers that row's values as one flat array.
    return OleVariant::fromList(rows.first());
}

// QueryMaxSeq [Table, KeyFields, values, DateText, ProgramID]: the next
// number of the last key field, after the program's rule in ADMNM: prefix,
// the date part (D: YYYYMMDD, M: YYYYMM of DateText), then the serial with
// NM003 digits; the other key fields restrict the count to their values.
// Without a rule the serial fills the column.
OleVariant VemiModule::queryMaxSeq(const OleVariant &params)
{
    // Parameters are [table, key fields, values, date text, program].
    const QList<OleVariant> p = argList(params);
    const TableDef *table = findTable(p.value(0).toString().trimmed());
    if (!table)
        throw plat::Exception(
            QStringLiteral("QueryMaxSeq: there is no table %1").arg(p.value(0).toString()));
    const QStringList fields = p.value(1).toString().split(u',', Qt::SkipEmptyParts);
    QList<const ColumnDef *> columns;
    for (const QString &f : fields) {
        // A field may be written "TABLE.FIELD"; only the part after the last dot is looked up.
        const ColumnDef *c = table->column(f.section(u'.', -1).trimmed());
        if (!c)
            throw plat::Exception(
                QStringLiteral("QueryMaxSeq: the table %1 has no field %2").arg(table->name, f));
        columns << c;
    }
    // The last field is the one numbered and must be a text column.
    if (columns.isEmpty() || columns.last()->type != ColumnDef::Text)
        throw plat::Exception(QStringLiteral("QueryMaxSeq needs a text field to number"));
    const ColumnDef &numbered = *columns.last();
    Database &db = session().writer();
    const QList<Row> rules
        = db.queryReadOnly(QStringLiteral("SELECT NM002, NM003, NM004 FROM ADMNM WHERE NM001 = ?"),
                           { p.value(4).toString().trimmed().toUpper() });
    QString head;
    // Without an ADMNM rule the head is empty and the serial fills the whole column.
    int digits = numbered.size;
    if (!rules.isEmpty()) {
        head = rules.first().value(0).toString().trimmed();
        digits = rules.first().value(1).toInt();
        const QString dateKind = rules.first().value(2).toString().trimmed().toUpper();
        QString date = p.value(3).toString();
        // Non-digits are stripped from the date text, which must then keep at least 8 digits for D
        // or M. D takes the first 8, M the first 6.
        date.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        if (dateKind == u"D" || dateKind == u"M") {
            if (date.size() < 8)
                throw plat::Exception(
                    QStringLiteral("QueryMaxSeq: \"%1\" is no date").arg(p.value(3).toString()));
            head += date.left(dateKind == u"D" ? 8 : 6);
        }
    }
    // The head plus the serial must fit the column, and 18 digits keeps the serial within qint64.
    // Head "SO" plus a 6-digit M part with NM003 = 4 needs a column of at least 12.
    if (digits <= 0 || head.size() + digits > numbered.size || digits > 18)
        throw plat::Exception(QStringLiteral("QueryMaxSeq: %1 digits after \"%2\" do not fit %3")
                                  .arg(digits)
                                  .arg(head, numbered.name));
    // Candidates share the head and have exactly head-plus-digits characters, so serials of other
    // lengths are never counted.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE SUBSTR(%1, 1, ?) = ? AND LENGTH(%1) = ?")
                      .arg(numbered.name, table->name);
    Row bound { int(head.size()), head, int(head.size() + digits) };
    const QList<OleVariant> values = argList(p.value(2));
    // Every field except the last must equal its value, taken from the list in order.
    for (int i = 0; i + 1 < columns.size(); ++i) {
        sql += QStringLiteral(" AND %1 = ?").arg(columns[i]->name);
        bound << values.value(i);
    }
    // Serials of one length order as their numbers do: from the top down,
    // the first that is all digits is the last one given.
    sql += QStringLiteral(" ORDER BY %1 DESC").arg(numbered.name);
    qint64 last = 0;
    const auto cursor
        = session().cursorDatabase(QStringLiteral("QueryMaxSeq")).openCursor(sql, bound);
    QList<Row> rows;
    bool more = true, found = false;
    // Rows are fetched 64 at a time. Reading stops at the first row whose serial part is all
    // digits.
    while (more && !found) {
        rows.clear();
        more = cursor->fetch(64, rows);
        for (const Row &r : std::as_const(rows)) {
            const QString serial = r.value(0).toString().mid(head.size());
            if (std::all_of(serial.cbegin(), serial.cend(),
                            [](QChar c) { return c >= u'0' && c <= u'9'; })) {
                last = serial.toLongLong();
                found = true;
                break;
            }
        }
    }
    // With head "X" and 4 digits, a last serial of 41 gives "X0042", and no match gives "X0001".
    // After 9999 the next number has 5 digits, so the call throws.
    const QString next = QString::number(last + 1);
    if (next.size() > digits)
        throw plat::Exception(
            QStringLiteral("QueryMaxSeq: the numbers after \"%1\" are used up").arg(head));
    return head + next.rightJustified(digits, u'0');
}

OleVariant VemiModule::systemInfo(const QString &company)
{
    const QList<Row> rows = session().writer().queryReadOnly(
        QStringLiteral("SELECT SS002, SS003 FROM ADMSS WHERE SS001 = ? ORDER BY SS002"),
        { company.isEmpty() ? m_company : company });
    if (rows.isEmpty())
        return {};
    // The result is a 2 by n array: element (0, i) holds SS002 and element (1, i) holds SS003.
    OleVariant data = OleVariant::createArray({ { 0, 1 }, { 0, int(rows.size()) - 1 } });
    for (int i = 0; i < rows.size(); ++i) {
        data.setElement(0, i, rows[i].value(0).toString());
        data.setElement(1, i, rows[i].value(1).toString());
    }
    return data;
}

OleVariant VemiModule::baseLimitedRecs(const QString &prefixIn, const QString &where, int)
{
    DatabaseSession &s = session();
    QString prefix = prefixIn;
    // A prefix without "_" gets one, so "CUS" looks up CUS_TABLE and CUS_KEY.
    if (!prefix.contains(u'_'))
        prefix += u'_';
    QMap<QString, QString> data;
    // Each SvrData line is split at its first "="; names are upper-cased for lookup.
    for (const QString &line : serverData().split(QStringLiteral("\r\n")))
        data.insert(line.section(u'=', 0, 0).toUpper(), line.section(u'=', 1));
    // [-1, empty list] answers both "not limited" and "no table".
    if (data.value(QStringLiteral("BASELIMITED")) != u"Y")
        return OleVariant::arrayOf({ -1, OleVariant::fromList({}) });
    const TableDef *table = findTable(data.value((prefix + QStringLiteral("TABLE")).toUpper()));
    if (!table)
        return OleVariant::arrayOf({ -1, OleVariant::fromList({}) });
    // A limited user may use the records of their own group.
    QStringList keys;
    for (const QString &k :
         data.value((prefix + QStringLiteral("KEY")).toUpper()).split(u',', Qt::SkipEmptyParts)) {
        // A key may be qualified; each must be a column of the table, otherwise the call throws.
        const QString name = k.section(u'.', -1).trimmed();
        if (!table->column(name))
            throw plat::Exception(
                QStringLiteral("The table %1 has no column %2").arg(table->name, name));
        keys << name;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(keys.join(u','), table->name)
        + selectTail({ QStringLiteral("USR_GROUP = ?"), s.dialect().translateFragment(where) });
    QList<OleVariant> allowed;
    // Only rows of the session's group are selected; the client's where text is translated and
    // appended.
    for (const Row &r : s.clientQuery(sql, { m_group })) {
        QStringList parts;
        for (int i = 0; i < keys.size(); ++i)
            parts << r.value(i).toString().leftJustified(table->column(keys[i])->size, u' ');
        allowed << parts.join(u'-');
    }
    // The answer is [count, list of keys].
    return OleVariant::arrayOf({ int(allowed.size()), OleVariant::fromList(allowed) });
}

QString VemiModule::insertScheme(const QList<OleVariant> &a)
{
    DatabaseSession &s = session();
    const QString name = a.value(0).toString();
    const QString user = a.value(1).toString();
    // The name must be non-blank and at most 20 characters; an error text is returned rather than
    // thrown.
    if (name.trimmed().isEmpty() || name.size() > 20)
        return text(ServerText::SchemeNameLength);
    if (!actsFor(m_user, user, false))
        return text(ServerText::SchemeOfOthersSaved);
    Database &db = s.writer();
    QString error;
    inTransaction(db, [&] {
        const bool exists
            = !db.query(QStringLiteral("SELECT 1 FROM CONSAVE WHERE NCONDITION = ? AND "
                                       "CREATOR = ? AND PROGRAMME = ?"),
                        { name, user, a.value(3).toString() })
                   .isEmpty();
        // An existing scheme is replaced only when a[6] is true. Otherwise the lambda returns
        // before any write and the error text is returned.
        if (exists && !a.value(6).toBool()) {
            error = text(ServerText::SchemeExists).arg(name);
            return;
        }
        // Delete-then-insert keeps exactly one row per name, creator and program.
        db.execute(
            QStringLiteral(
                "DELETE FROM CONSAVE WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?"),
            { name, user, a.value(3).toString() });
        db.execute(
            QStringLiteral("INSERT INTO CONSAVE (NCONDITION, CREATOR, CREATE_DATE, PROGRAMME, "
                           "VCONDITION, ActivePage) VALUES (?, ?, ?, ?, ?, ?)"),
            { name, user, a.value(2).toString(), a.value(3).toString(), a.value(4).toString(),
              a.value(5).toInt() });
        s.checkClientBeforeCommit();
    });
    return error;
}

QString VemiModule::deleteScheme(const QList<OleVariant> &a)
{
    if (!actsFor(m_user, a.value(1).toString(), false))
        return text(ServerText::SchemeOfOthersDeleted);
    const qint64 n = session().writer().execute(
        QStringLiteral(
            "DELETE FROM CONSAVE WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?"),
        { a.value(0).toString(), a.value(1).toString(), a.value(2).toString() });
    // Only a single deleted row counts as success; any other count reports the scheme as missing.
    return n == 1 ? QString() : text(ServerText::SchemeMissing).arg(a.value(0).toString());
}

QString VemiModule::renameScheme(const QList<OleVariant> &from, const QList<OleVariant> &to)
{
    // Both the old and the new owner must pass actsFor, so a scheme cannot be moved to another
    // user.
    if (!actsFor(m_user, from.value(1).toString(), false)
        || !actsFor(m_user, to.value(1).toString(), false))
        return text(ServerText::SchemeOfOthersChanged);
    const QString name = to.value(0).toString();
    if (name.trimmed().isEmpty() || name.size() > 20)
        return text(ServerText::SchemeNameLength);
    Database &db = session().writer();
    QString error;
    try {
        inTransaction(db, [&] {
            const qint64 n = db.execute(
                QStringLiteral(
                    "UPDATE CONSAVE SET NCONDITION = ?, CREATOR = ?, PROGRAMME = ? WHERE "
                    "NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?"),
                { name, to.value(1).toString(), to.value(2).toString(), from.value(0).toString(),
                  from.value(1).toString(), from.value(2).toString() });
            // A miss only sets the error text; checkClientBeforeCommit still runs.
            if (n != 1)
                error = text(ServerText::SchemeMissing).arg(from.value(0).toString());
            session().checkClientBeforeCommit();
        });
    } catch (const EDatabaseError &e) {
        // A unique violation means the new name is taken; any other database error propagates to
        // the caller.
        if (e.kind() != EDatabaseError::UniqueViolation)
            throw;
        error = text(ServerText::SchemeExists).arg(name);
    }
    return error;
}

} // namespace zami::server

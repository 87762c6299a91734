#include "pellormodule.h"

namespace zami::server {

using plat::OleVariant;

namespace {
// A lookup window offers a first screenful; typing narrows it down.
constexpr int MaxLookupRows = 1000;
} // namespace

PellorModule::PellorModule(ServerConfig config)
    : ServerModule(QStringLiteral("PellorS.Class1"))
    , m_config(std::move(config))
{
    // F2GetData([table, number, keys, flag, where, company, database, ...]):
    // the rows a lookup window offers, key columns first.
    addMember(
        "F2GetData", 1,
        [this](QList<OleVariant> &a) {
            const QList<OleVariant> p = argList(a[0]);
            requireTicket(m_config, p.value(5).toString(), p.value(6).toString());
            session(p.value(6));
            OleVariant rows = lookup(p.value(0).toString(), p.value(1).toString(), p.value(2),
                                     p.value(4).toString());
            a[0].assignThrough(rows);
            return rows;
        },
        Access::Open);
}

PellorModule::~PellorModule() = default;

DatabaseSession &PellorModule::session(const OleVariant &database)
{
    QString name = database.toString().trimmed();
    if (name.isEmpty() && proof())
        name = proof()->database;
    if (m_session
        && (name.isEmpty() || name.compare(m_session->database(), Qt::CaseInsensitive) == 0))
        return *m_session;
    if (m_session)
        throw plat::Exception(QStringLiteral("The database %1 is not this session's database %2")
                                  .arg(name, m_session->database()));
    m_session = DatabaseSession::open(m_config, name);
    if (!m_session)
        throw plat::Exception(QStringLiteral("There is no database %1").arg(name));
    attach(*m_session);
    return *m_session;
}

OleVariant PellorModule::lookup(const QString &tableName, const QString &, const OleVariant &keys,
                                const QString &where)
{
    const TableDef *table = findTable(tableName);
    if (!table || table->name.startsWith(QStringLiteral("KVR")) || table->name == u"USERDEF")
        throw plat::Exception(QStringLiteral("There is no lookup over %1").arg(tableName));
    QStringList columns = table->keyColumns();
    // The first text column after the key is the name shown beside it.
    for (const ColumnDef &c : table->columns) {
        if (!c.key && c.type == ColumnDef::Text && c.name.size() == 5 && c.name[2].isDigit()) {
            columns << c.name;
            break;
        }
    }
    QStringList conditions;
    Row params;
    const QList<OleVariant> keyValues = argList(keys);
    const QStringList keyColumns = table->keyColumns();
    for (int i = 0; i < keyValues.size() && i < keyColumns.size(); ++i) {
        const QString v = keyValues[i].toString();
        if (v.isEmpty())
            continue;
        conditions << QStringLiteral("%1 LIKE ?").arg(keyColumns[i]);
        params << v + u'%';
    }
    conditions << m_session->dialect().translateFragment(where);
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), table->name)
        + selectTail(conditions, keyColumns.join(u','), MaxLookupRows);
    return rowsToVariant(m_session->clientQuery(sql, params));
}

} // namespace zami::server

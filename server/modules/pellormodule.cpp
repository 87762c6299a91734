#include "pellormodule.h"

namespace zami::server {

using plat::OleVariant;

namespace {
// A lookup window offers a first screenful; typing narrows it down.
constexpr int MaxLookupRows = 1000;

// What a lookup number shows of a table: the columns answered (the code the
// field stores first), the column the typed key narrows (prefix match), the
// order and, where another table is read along, the FROM clause. Numbers
// not listed show the key columns and the name beside them, narrowed by
// the keys in order (server/modules/README.md).
struct LookupView
{
    const char *table;
    const char *number;
    const char *columns;
    const char *match;
    const char *order;
    const char *from;
};

const LookupView LookupViews[] = {
    { "COPMA", "61", "MA001,MA002,MA003", "MA001", "MA001", nullptr },
    { "COPMA", "62", "MA001,MA002,MA003", "MA002", "MA002,MA001", nullptr },
    { "PURMA", "71", "MA001,MA002,MA003", "MA001", "MA001", nullptr },
    { "PURMA", "72", "MA001,MA002,MA003", "MA002", "MA002,MA001", nullptr },
    { "ACTMA", "66", "MA001,MA002,MA003", "MA001", "MA001", nullptr },
    { "ACTMA", "67", "MA001,MA002,MA003", "MA002", "MA002,MA001", nullptr },
    { "INVMB", "63", "MB001,MB002,MB003", "MB001", "MB001", nullptr },
    { "INVMB", "64", "INVMB.MB001,INVMB.MB002,INVMH.MH001", "INVMH.MH001", "INVMH.MH001",
      "INVMB JOIN INVMH ON INVMH.MH002 = INVMB.MB001" },
    { "INVMH", "01", "MH002,MH001", "MH001", "MH001", nullptr },
};

const LookupView *lookupView(const QString &table, const QString &number)
{
    for (const LookupView &v : LookupViews) {
        if (table.compare(QLatin1String(v.table), Qt::CaseInsensitive) == 0
            && number.trimmed() == QLatin1String(v.number))
            return &v;
    }
    return nullptr;
}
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

OleVariant PellorModule::lookup(const QString &tableName, const QString &number,
                                const OleVariant &keys, const QString &where)
{
    const TableDef *table = findTable(tableName);
    if (!table || table->name.startsWith(QStringLiteral("KVR")) || table->name == u"USERDEF")
        throw plat::Exception(QStringLiteral("There is no lookup over %1").arg(tableName));
    const QList<OleVariant> keyValues = argList(keys);
    if (const LookupView *view = lookupView(table->name, number)) {
        QStringList conditions;
        Row params;
        const QString typed = keyValues.value(0).toString();
        if (!typed.isEmpty()) {
            conditions << QStringLiteral("%1 LIKE ?").arg(QLatin1String(view->match));
            params << typed + u'%';
        }
        conditions << m_session->dialect().translateFragment(where);
        const QString from = view->from ? QLatin1String(view->from) : table->name;
        const QString sql
            = QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(view->columns), from)
            + selectTail(conditions, QLatin1String(view->order), MaxLookupRows);
        return rowsToVariant(m_session->clientQuery(sql, params));
    }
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

/*
 * Holds the fixed table schema the server uses, creates missing tables in a database, fills a new
 * database with demo rows, and works out which tables the client role may read and write. Each
 * table is parsed once from a compact column list by table(), and allTables() keeps the result;
 * lookups by table or column name search that list without regard to case. ensureSchema creates
 * every table and the demo data when CUSMA is absent. Otherwise it adds only the security tables
 * and lookup masters that are missing. Each creating path runs in one transaction and, on
 * PostgreSQL, first takes advisory lock 4711, which makes concurrent sessions wait for one
 * another. clientRules and ensureClientRole turn the table list into grants for a non-login role,
 * and do so on PostgreSQL only.
 */
#include "schema.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace zami::server {

// Scans the columns in order and ignores case; returns a pointer into `columns`, or nullptr when
// no column has that name.
const ColumnDef *TableDef::column(const QString &name) const
{
    for (const ColumnDef &c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Key columns in declaration order, which createSql joins into the PRIMARY KEY clause; for KVRMF
// this gives MF001, MF002. Audit columns are never keys.
QStringList TableDef::keyColumns() const
{
    QStringList keys;
    for (const ColumnDef &c : columns) {
        if (c.key)
            keys << c.name;
    }
    return keys;
}

// For audited tables the seven audit columns come first, then the listed ones.
QStringList TableDef::columnNames() const
{
    QStringList names;
    for (const ColumnDef &c : columns)
        names << c.name;
    return names;
}

namespace {

// Compact column lists: "NAME:T6!" is a 6-character text key column; T text,
// I integer, F float, M long text.
TableDef table(const QString &name, const QString &columnList, bool audit = true)
{
    // Audited tables start with the seven audit columns, in the order that AuditColumns and
    // audited() also use, so that demo inserts line up; FLAG is an integer with no size.
    TableDef def { name, {} };
    if (audit) {
        def.columns
            = { { "COMPANY", ColumnDef::Text, 10 },   { "CREATOR", ColumnDef::Text, 10 },
                { "USR_GROUP", ColumnDef::Text, 10 }, { "CREATE_DATE", ColumnDef::Text, 17 },
                { "MODIFIER", ColumnDef::Text, 10 },  { "MODI_DATE", ColumnDef::Text, 17 },
                { "FLAG", ColumnDef::Integer, 0 } };
    }
    // Items are separated by spaces and empty ones are skipped, so a list can take udfColumns()
    // appended straight on. Each item is NAME:TYPE with an optional trailing '!'.
    for (const QString &item : columnList.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(u':');
        ColumnDef c;
        c.name = item.left(colon);
        QString type = item.mid(colon + 1);
        // The '!' is removed before the type letter is read, so "MA001:T10!" yields a Text key
        // column of size 10.
        c.key = type.endsWith(u'!');
        if (c.key)
            type.chop(1);
        switch (type[0].unicode()) {
        case 'T':
            c.type = ColumnDef::Text;
            // The digits after T give the VARCHAR size: "T255" gives 255; with no digits toInt
            // gives 0.
            c.size = type.mid(1).toInt();
            break;
        case 'I':
            c.type = ColumnDef::Integer;
            break;
        case 'F':
            c.type = ColumnDef::Float;
            break;
        // Any other letter (M in these lists) makes a Memo column, and no size is read for it.
        default:
            c.type = ColumnDef::Memo;
        }
        def.columns.append(c);
    }
    return def;
}

// Builds twelve text columns and twelve float columns, each with a leading space. Text names are
// zero-padded to two digits, so i = 1 gives " UDF01:T255" and i = 12 gives " UDF12:T255"; the
// float columns run from UDF51 to UDF62.
QString udfColumns()
{
    QString s;
    for (int i = 1; i <= 12; ++i)
        s += QStringLiteral(" UDF%1:T255").arg(i, 2, 10, QChar(u'0'));
    for (int i = 51; i <= 62; ++i)
        s += QStringLiteral(" UDF%1:F").arg(i);
    return s;
}

// Built once on first call as a function-local static. buildTables and ensureSecurityTables take
// the same definitions, so a table created later on demand matches one created with the full
// schema. These tables carry no audit columns.
const QList<TableDef> &securityTables()
{
    static const QList<TableDef> tables {
        table("KVRPW", "PW001:T10! PW002:T20 PW003:I PW004:T64 PW005:T128 PW006:T17", false),
        table("KVRTK", "TK001:T64! TK002:T10 TK003:T10 TK004:T63 TK005:T17 TK006:T17 TK007:T64",
              false),
    };
    return tables;
}

// Customers, suppliers and accounts: the masters the code fields of every
// program look up (code, short name, full name).
const QList<TableDef> &lookupMasters()
{
    // The position in this list matters: buildTables picks entries by index 0, 1 and 2 (COPMA,
    // PURMA, ACTMA).
    static const QList<TableDef> tables {
        table("COPMA", "MA001:T10! MA002:T20 MA003:T60"),
        table("PURMA", "MA001:T10! MA002:T20 MA003:T60"),
        table("ACTMA", "MA001:T20! MA002:T60 MA003:T60"),
    };
    return tables;
}

// CUSMA comes first and ensureSchema treats its presence as the mark of an existing schema; the
// tables are created in this order.
QList<TableDef> buildTables()
{
    return {
        table("CUSMA", "MA001:T6! MA002:T20" + udfColumns()),
        lookupMasters()[0],
        lookupMasters()[1],
        lookupMasters()[2],
        // Companies, users and the rights of a user (or group) in a program.
        table("KVRMB", "MB001:T10! MB002:T60 MB003:T30"),
        table("KVRMA", "MA001:T10! MA002:T30 MA003:T10 MA004:T1"),
        table("KVRMF", "MF001:T10! MF002:T20! MF003:T255 MF004:T255 MF005:T1"),
        // Programs and the server data each hands out at login.
        table("ADMMB",
              "MB001:T20! MB002:T60 MB003:T60 MB004:T10 MB005:T10 MB006:T10 MB007:T10 "
              "MB008:T10 MB009:T1 MB010:T10 MB011:T60 MB012:T60 MB013:T60"),
        table("ADMSD", "SD001:T20! SD002:T20! SD003:T1000"),
        // User-defined field captions and rules.
        table("ADMMD", "MD001:T20! MD002:T20! MD003:T60 MD004:T60"),
        table("ADMTK", "TK001:T20! TK002:T60 TK003:T1"),
        table("ADMTL",
              "TL001:T20! TL002:T4! TL003:T20 TL005:T3 TL006:T20 TL010:T1 TL011:I "
              "TL012:T255 TL013:T1000"),
        // Links between programs, colour rules, number precisions, currencies.
        table("ADMMR",
              "MR001:T20! MR002:T20! MR003:T20 MR004:T20 MR005:T20 MR006:T20 MR007:T40 "
              "MR008:T40 MR009:T4 MR010:T60 MR011:I"),
        table("ADMNH", "NH001:T20! NH002:T60 NH003:M"),
        table("NUMFD", "FD001:T20! FD002:T20! FD003:I FD004:I"),
        table("CMSMF", "MF001:T4! MF002:T30 MF003:I MF004:I MF005:I MF006:I"),
        table("WARRANT", "NT001:T60! NT002:T60!"),
        table("ADMMS", "MS001:T1! MS002:T6! MS003:T255 MS004:T255 MS005:T255"),
        table("ADMSS", "SS001:T10! SS002:T10! SS003:T255"),
        table("ADMMQ", "MQ001:T20! MQ002:T20! MQ003:T255 MQ004:T255"),
        // Documents: numbering rules of programs (prefix, serial digits,
        // date part D YYYYMMDD, M YYYYMM, N none).
        table("ADMNM", "NM001:T20! NM002:T10 NM003:I NM004:T1"),
        // Lookup links of user-defined fields, items with their bar codes,
        // and managed documents with their revisions.
        table("F2LINK", "LK001:T1! LK002:T20! LK003:T20! LK004:T20 LK005:T4"),
        table("INVMB", "MB001:T40! MB002:T60 MB003:T60 MB025:T40 MB026:T10"),
        table("INVMH", "MH001:T60! MH002:T40"),
        table("CMSMV", "MV001:T40! MV002:T60 MV003:T40 MV004:T10"),
        table("ATTACH",
              "Parent:T20! CompanyID:T10! KeyValues:T255! SeqNo:I! UserID:T10 Type:T4 "
              "FileName:T255 DocID:T40 Revision:T10 AddDate:T8 AddTime:T6 KeyFields:T255",
              false),
        table("CONSAVE",
              "NCONDITION:T20! CREATOR:T10! PROGRAMME:T20! CREATE_DATE:T8 ActivePage:I "
              "VCONDITION:M",
              false),
        table("USERDEF", "UD001:T10! UD002:T10! UD003:T20! UD004:T60! UD005:M", false),
        table("ADMUF", "UF001:T10! UF002:T10! UF003:T20! UF004:M", false),
        // Proven sessions: users' password hashes and the tickets handed out
        // at logon (only a ticket's SHA-256 is kept), read by the modules alone.
        securityTables()[0],
        securityTables()[1],
    };
}

// Maps a column to its type in the engine's dialect. A Text column carries its size, so MA002:T20
// becomes "MA002 VARCHAR(20)"; a Float is REAL on SQLite and DOUBLE PRECISION otherwise; a Memo is
// TEXT.
QString columnSql(const ColumnDef &c, Database::Kind kind)
{
    switch (c.type) {
    case ColumnDef::Text:
        return QStringLiteral("%1 VARCHAR(%2)").arg(c.name).arg(c.size);
    case ColumnDef::Integer:
        return c.name
            + (kind == Database::Kind::SQLite ? QStringLiteral(" INTEGER")
                                              : QStringLiteral(" INTEGER"));
    case ColumnDef::Float:
        return c.name
            + (kind == Database::Kind::SQLite ? QStringLiteral(" REAL")
                                              : QStringLiteral(" DOUBLE PRECISION"));
    case ColumnDef::Memo:
        return c.name + QStringLiteral(" TEXT");
    }
    return c.name;
}

// Key columns get NOT NULL, and FLAG gets DEFAULT 0 so that a row inserted without FLAG starts at
// 0. For WARRANT the result ends "..., FLAG INTEGER DEFAULT 0, NT001 VARCHAR(60) NOT NULL, NT002
// VARCHAR(60) NOT NULL, PRIMARY KEY (NT001,NT002))". Names are not quoted.
QString createSql(const TableDef &t, Database::Kind kind)
{
    QStringList parts;
    for (const ColumnDef &c : t.columns) {
        QString s = columnSql(c, kind);
        if (c.key)
            s += QStringLiteral(" NOT NULL");
        else if (c.name == u"FLAG")
            s += QStringLiteral(" DEFAULT 0");
        parts << s;
    }
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(t.keyColumns().join(u','));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, parts.join(QStringLiteral(", ")));
}

// Writes one '?' per column and binds `values` in the same order, so both lists must have the same
// length and order.
void insert(Database &db, const QString &tableName, const QStringList &columns, const Row &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(tableName, columns.join(u','), marks.join(u',')),
               values);
}

// Audit values of the demo rows: created by the administrator on one day.
Row audited(const DemoNames &n, Row values)
{
    // The values follow AuditColumns: company, creator, group, creation time, an empty modifier
    // and modification time, and FLAG 0. The caller's values follow after these.
    Row row { n.company,
              n.administrator,
              QStringLiteral("ADMIN"),
              QStringLiteral("20240102093000000"),
              QString(),
              QString(),
              0 };
    row.append(values);
    return row;
}

// Must keep the order used by audited() and by the audit block in table().
const QStringList AuditColumns { "COMPANY",  "CREATOR",   "USR_GROUP", "CREATE_DATE",
                                 "MODIFIER", "MODI_DATE", "FLAG" };

// Puts the audit columns in front of the given ones, so each demo row looks like an ordinary
// audited record.
void insertAudited(Database &db, const DemoNames &n, const QString &t, const QStringList &cols,
                   const Row &values)
{
    insert(db, t, AuditColumns + cols, audited(n, values));
}

// The colour rule document for ZAMI04, stored in ADMNH.NH003. Each component holds condition
// expressions over CUSMA columns, with '<' and '>' escaped as XML entities.
const char *const ColourRules
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<colormanager><head>"
      "<component name=\"gdHead\" enable=\"Y\">"
      "<condition value=\"CUSMA.MA001 &lt; '03'\" colorx=\"255\" bkcolor=\"16777215\" "
      "msg=\"常用类别\"/>"
      "<condition value=\"CUSMA.MA002 LIKE '%材料%'\" colorx=\"0\" bkcolor=\"65535\" bold=\"Y\" "
      "msg=\"材料类别\"/>"
      "</component>"
      "<component name=\"edMA002\" enable=\"Y\">"
      "<condition value=\"CUSMA.UDF51 &gt; 1\" colorx=\"16711680\" bkcolor=\"'\" italic=\"Y\" "
      "msg=\"高安全系数\"/>"
      "</component>"
      "<component name=\"edUDF01\" enable=\"N\">"
      "<condition value=\"1=1\" colorx=\"0\" bkcolor=\"0\" msg=\"停用\"/>"
      "</component>"
      "</head></colormanager>";

// Every demo user's password is DemoPassword, hashed ahead of time so that
// creating a database costs no key derivation: salt and PBKDF2-HMAC-SHA256
// in hexadecimal, administrator first, then LIN, CHEN and WANG.
constexpr int DemoPasswordIterations = 100000;
// Row i belongs to user i of demoUsers(); each row is a salt followed by a hash.
const char *const DemoPasswordHashes[][2] = {
    { "9a8f6f53b7e9a49264a3f5af8b46de70",
      "12337374725173914a17e1727d0ceb5e8cfe6e09c5063288fed78b41df308a93" },
    { "fe1516a2afea776d644fe26e116186ba",
      "010a43c6120c4645ec3d5d8ceb56bdaa748e0baf2781d691e2a928455bc754ba" },
    { "a6e47d50fefbe1255edb8b6faed568cd",
      "77d52856e2052a87c42776619b916acdb5da1e1c6e2366fcc451db9f0c84e5f4" },
    { "83e3511fb409aaddf09b0fdcce5da6bc",
      "f6c18442181314101ccbc8490489a12b67bae8bcd61414fd879ac227f06a78ea" },
};

// The order must match DemoPasswordHashes, because insertDemoPasswords pairs the two by index.
QStringList demoUsers(const DemoNames &n)
{
    return { n.administrator, QStringLiteral("LIN"), QStringLiteral("CHEN"),
             QStringLiteral("WANG") };
}

// Only users that exist get one: an older demo database may lack some.
void insertDemoPasswords(Database &db, const DemoNames &n)
{
    // A user missing from KVRMA is skipped, but the index still advances, so each remaining hash
    // stays with its own user.
    const QStringList users = demoUsers(n);
    for (int i = 0; i < users.size(); ++i) {
        if (db.query(QStringLiteral("SELECT 1 FROM KVRMA WHERE MA001 = ?"), { users[i] }).isEmpty())
            continue;
        insert(db, "KVRPW", { "PW001", "PW002", "PW003", "PW004", "PW005", "PW006" },
               { users[i], QStringLiteral("PBKDF2-SHA256"), DemoPasswordIterations,
                 QString::fromLatin1(DemoPasswordHashes[i][0]),
                 QString::fromLatin1(DemoPasswordHashes[i][1]),
                 QStringLiteral("20240102093000000") });
    }
}

// Rows are kept per table name; a name not in the hash gives an empty list and inserts nothing.
// ensureLookupMasters calls this for each master it creates, and insertDemo calls it for all
// three.
void insertLookupDemo(Database &db, const DemoNames &n, const QString &tableName)
{
    static const QHash<QString, QList<std::array<const char *, 3>>> rows {
        { "COPMA",
          { { "C001", "华联商厦", "上海华联商厦股份有限公司" },
            { "C002", "东方电子", "深圳东方电子科技有限公司" },
            { "C003", "北方机械", "天津北方机械制造有限公司" },
            { "C010", "东海贸易", "宁波东海贸易有限公司" } } },
        { "PURMA",
          { { "S001", "宏达五金", "宁波宏达五金制品有限公司" },
            { "S002", "新光化工", "江苏新光化工有限公司" },
            { "S003", "永信包装", "广州永信包装材料有限公司" } } },
        { "ACTMA",
          { { "1001", "库存现金", "Cash on hand" },
            { "1002", "银行存款", "Cash in bank" },
            { "1122", "应收账款", "Accounts receivable" },
            { "2202", "应付账款", "Accounts payable" } } },
    };
    for (const auto &r : rows.value(tableName))
        insertAudited(
            db, n, tableName, { "MA001", "MA002", "MA003" },
            { QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]) });
}

// Fills a freshly created schema and runs inside ensureSchema's transaction, so a failure part way
// leaves no demo rows behind.
void insertDemo(Database &db, const DemoNames &n)
{
    for (const TableDef &t : lookupMasters())
        insertLookupDemo(db, n, t.name);
    const QString company = n.company;
    insertAudited(db, n, "KVRMB", { "MB001", "MB002", "MB003" },
                  { company, QStringLiteral("华东示范贸易有限公司"), n.database });
    const QList<Row> users {
        { n.administrator, QStringLiteral("系统管理员"), QStringLiteral("ADMIN"),
          QStringLiteral("Y") },
        { QStringLiteral("LIN"), QStringLiteral("林晓明"), QStringLiteral("SALES"),
          QStringLiteral("N") },
        { QStringLiteral("CHEN"), QStringLiteral("陈美玲"), QStringLiteral("SALES"),
          QStringLiteral("N") },
        { QStringLiteral("WANG"), QStringLiteral("王建国"), QStringLiteral("PURCH"),
          QStringLiteral("N") },
    };
    for (const Row &u : users)
        insertAudited(db, n, "KVRMA", { "MA001", "MA002", "MA003", "MA004" }, u);
    // Has to come after the KVRMA inserts above, because insertDemoPasswords only writes a
    // password for users it finds there.
    insertDemoPasswords(db, n);
    // Rights per user and program; WANG gets no row for ZAMI04.
    const QList<Row> rights {
        { n.administrator, QStringLiteral("ZAMI04"),
          QStringLiteral(",Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"), QString(), QStringLiteral("N") },
        { QStringLiteral("LIN"), QStringLiteral("ZAMI04"),
          QStringLiteral(",Y,Y,YYYYNYYNYNNN,NYYNNNN,NNNNNNN"), QStringLiteral("btnPrint=N"),
          QStringLiteral("N") },
        { QStringLiteral("CHEN"), QStringLiteral("ZAMI04"), QStringLiteral(",N,N,YNNNNYNNNNNN"),
          QString(), QStringLiteral("N") },
    };
    for (const Row &r : rights)
        insertAudited(db, n, "KVRMF", { "MF001", "MF002", "MF003", "MF004", "MF005" }, r);

    insertAudited(db, n, "ADMMB", { "MB001", "MB002", "MB003", "MB009", "MB011", "MB012", "MB013" },
                  { QStringLiteral("ZAMI04"), QStringLiteral("合同品号类别建立作业"),
                    QStringLiteral("ZAMI04"), QStringLiteral("N"),
                    QStringLiteral("Contract Item Category"),
                    QStringLiteral("合同品號類別建立作業"), QStringLiteral("CUSMA") });
    // Server data that ZAMI04 hands out at login, keyed by program and name; entries with empty
    // values are still stored.
    const QList<std::pair<const char *, QString>> serverData {
        { "M11_TABLE", "CUSMA" },
        { "M11_KEY", "MA001" },
        { "M11_SELECT", "SELECT CUSMA.MA001,CUSMA.MA002 FROM $$CUSMA CUSMA" },
        { "MAX_RECORD", "20" },
        { "D11_TABLE", "" },
        { "D11_KEY", "" },
        { "D11_SELECT", "" },
        { "H11_TABLE", "" },
        { "H11_KEY", "" },
        { "F11_TABLE", "" },
    };
    for (const auto &[key, value] : serverData)
        insertAudited(db, n, "ADMSD", { "SD001", "SD002", "SD003" },
                      { QStringLiteral("ZAMI04"), QString::fromLatin1(key), value });

    const QList<std::pair<const char *, const char *>> categories {
        { "01", "电子元器件" }, { "02", "机械零部件" }, { "03", "五金工具" }, { "04", "化工原料" },
        { "05", "包装材料" },   { "06", "办公用品" },   { "07", "纺织面料" }, { "08", "塑胶制品" },
        { "09", "电线电缆" },   { "10", "劳保用品" },   { "11", "仪器仪表" }, { "12", "建筑材料" },
    };
    // i counts from 1. Every third category gets the UDF01 text, and UDF51 is (i % 4) * 0.5, so i
    // = 1, 2, 3, 4 give 0.5, 1.0, 1.5 and 0. Only i % 4 == 3 passes the colour rule UDF51 > 1,
    // which means categories 03, 07 and 11.
    int i = 0;
    for (const auto &[code, name] : categories) {
        ++i;
        insertAudited(db, n, "CUSMA", { "MA001", "MA002", "UDF01", "UDF51" },
                      { QString::fromLatin1(code), QString::fromUtf8(name),
                        i % 3 == 0 ? QStringLiteral("重点管控") : QString(), double(i % 4) * 0.5 });
    }

    // Captions for the two user-defined CUSMA fields that the demo rows fill.
    insertAudited(db, n, "ADMMD", { "MD001", "MD002", "MD003", "MD004" },
                  { QStringLiteral("CUSMA"), QStringLiteral("UDF01"), QStringLiteral("管控说明"),
                    QStringLiteral("Control note") });
    insertAudited(db, n, "ADMMD", { "MD001", "MD002", "MD003", "MD004" },
                  { QStringLiteral("CUSMA"), QStringLiteral("UDF51"), QStringLiteral("安全系数"),
                    QStringLiteral("Safety factor") });
    insertAudited(
        db, n, "ADMTK", { "TK001", "TK002", "TK003" },
        { QStringLiteral("R001"), QStringLiteral("合同品号类别自定义规则"), QStringLiteral("Y") });
    insertAudited(
        db, n, "ADMTL",
        { "TL001", "TL002", "TL003", "TL005", "TL006", "TL010", "TL011", "TL012", "TL013" },
        { QStringLiteral("R001"), QStringLiteral("0001"), QStringLiteral("ZAMI04"),
          QStringLiteral("Z01"), QStringLiteral("UDF02"), QStringLiteral("Y"), 1, QString(),
          QStringLiteral("'新建于' + :TODAY") });
    insertAudited(
        db, n, "ADMTL",
        { "TL001", "TL002", "TL003", "TL005", "TL006", "TL010", "TL011", "TL012", "TL013" },
        { QStringLiteral("R001"), QStringLiteral("0002"), QStringLiteral("ZAMI04"),
          QStringLiteral("Z01"), QStringLiteral("UDF52"), QStringLiteral("Y"), 2,
          QStringLiteral("CUSMA.MA002C"), QStringLiteral("LEN(:1)") });

    insertAudited(db, n, "ADMNH", { "NH001", "NH002", "NH003" },
                  { QStringLiteral("ZAMI04"), QStringLiteral("合同品号类别颜色规则"),
                    QString::fromUtf8(ColourRules) });
    // Number precision of CUSMA.UDF51, the field the category rows set.
    insertAudited(db, n, "NUMFD", { "FD001", "FD002", "FD003", "FD004" },
                  { QStringLiteral("CUSMA"), QStringLiteral("UDF51"), 10, 2 });
    const QList<Row> currencies {
        { QStringLiteral("RMB"), QStringLiteral("人民币"), 4, 2, 4, 2 },
        { QStringLiteral("USD"), QStringLiteral("美元"), 4, 2, 4, 2 },
        { QStringLiteral("NTD"), QStringLiteral("新台币"), 2, 0, 4, 0 },
    };
    for (const Row &c : currencies)
        insertAudited(db, n, "CMSMF", { "MF001", "MF002", "MF003", "MF004", "MF005", "MF006" }, c);
    insertAudited(db, n, "WARRANT", { "NT001", "NT002" },
                  { QStringLiteral("ZAMI04"), QStringLiteral("标准格式") });
    insertAudited(db, n, "WARRANT", { "NT001", "NT002" },
                  { QStringLiteral("ZAMI04"), QStringLiteral("简易格式") });

    const QList<Row> settings {
        { company, QStringLiteral("SYS001"), QStringLiteral("1") },
        { company, QStringLiteral("SYS002"), QStringLiteral("/") },
        { company, QStringLiteral("SYS003"), QStringLiteral("RMB") },
        { company, QStringLiteral("SYS024"), QStringLiteral("0") },
        { company, QStringLiteral("SYS053"), QStringLiteral("1") },
        { company, QStringLiteral("SYS054"), QStringLiteral("1") },
        { company, QStringLiteral("SYS055"), QStringLiteral("1") },
        { company, QStringLiteral("SYS056"), QStringLiteral("1") },
        { company, QStringLiteral("SYS060"), QStringLiteral("N") },
        { company, QStringLiteral("sys068"), QStringLiteral("3") },
        { company, QStringLiteral("SYS150"), QStringLiteral("N") },
        { company, QStringLiteral("SYS151"), QStringLiteral("1000") },
        { company, QStringLiteral("SYS174"), QStringLiteral("N") },
        { company, QStringLiteral("KVR002"), QStringLiteral("华东示范贸易有限公司") },
    };
    for (const Row &s : settings)
        insertAudited(db, n, "ADMSS", { "SS001", "SS002", "SS003" }, s);

    // Each message is its type, code and three texts. The key is MS001 together with MS002, so
    // ("W", "000001") does not clash with ("Q", "000001").
    const QList<Row> messages {
        { "Q", "000001", "确定要删除当前资料吗?", "確定要刪除當前資料嗎?",
          "Delete the current record?" },
        { "E", "000002", "%s已经存在!", "%s已經存在!", "%s already exists!" },
        { "E", "000003", "%s不能为空!", "%s不能為空!", "%s must not be empty!" },
        { "E", "000004", "没有取得作业权限资料!", "沒有取得作業權限資料!",
          "No rights data for this program!" },
        { "E", "000005", "日期格式错误!", "日期格式錯誤!", "Invalid date!" },
        { "E", "000008", "资料保存失败!", "資料保存失敗!", "The record was not saved!" },
        { "E", "000032", "%s", "%s", "%s" },
        { "E", "000033", "取自动编号失败!", "取自動編號失敗!", "No automatic number!" },
        { "E", "100002", "月份错误!", "月份錯誤!", "Invalid month!" },
        { "W", "100079", "%s", "%s", "%s" },
        { "E", "100187", "时间格式错误!", "時間格式錯誤!", "Invalid time!" },
        { "E", "100280", "数值超出范围,上限为%s!", "數值超出範圍,上限為%s!",
          "Value out of range; the limit is %s!" },
        { "E", "200570", "您没有使用此资料的权限!", "您沒有使用此資料的權限!",
          "You may not use these records!" },
        { "E", "200571", "以下资料没有权限:%s", "以下資料沒有權限:%s", "No permission for:%s" },
        { "E", "200820", "年月格式错误!", "年月格式錯誤!", "Invalid year and month!" },
        { "W", "000001", "操作失败!", "操作失敗!", "The operation failed!" },
    };
    for (const Row &m : messages)
        insertAudited(db, n, "ADMMS", { "MS001", "MS002", "MS003", "MS004", "MS005" }, m);

    insertAudited(db, n, "ADMMR",
                  { "MR001", "MR002", "MR003", "MR004", "MR005", "MR006", "MR007", "MR008", "MR009",
                    "MR010", "MR011" },
                  { QStringLiteral("ZAMI04"), QStringLiteral("01"), QString(),
                    QStringLiteral("MA001"), QStringLiteral("MA001"), QStringLiteral("ZAMI05"),
                    QStringLiteral("MB001"), QStringLiteral("MB001"), QString(), QString(), 1 });
    insertAudited(db, n, "ADMNM", { "NM001", "NM002", "NM003", "NM004" },
                  { QStringLiteral("ZAMI04"), QString(), 2, QStringLiteral("N") });
    insertAudited(db, n, "F2LINK", { "LK001", "LK002", "LK003", "LK004", "LK005" },
                  { QStringLiteral("1"), QStringLiteral("CUSMA"), QStringLiteral("MA001"),
                    QStringLiteral("CUSMA"), QStringLiteral("01") });
    const QList<Row> items {
        { QStringLiteral("A1001"), QStringLiteral("贴片电阻"), QStringLiteral("0603 10K"),
          QStringLiteral("DOC-A1001"), QStringLiteral("B") },
        { QStringLiteral("A1002"), QStringLiteral("电解电容"), QStringLiteral("100uF 25V"),
          QString(), QString() },
    };
    for (const Row &item : items)
        insertAudited(db, n, "INVMB", { "MB001", "MB002", "MB003", "MB025", "MB026" }, item);
    insertAudited(db, n, "INVMH", { "MH001", "MH002" },
                  { QStringLiteral("6901234567892"), QStringLiteral("A1001") });
    insertAudited(db, n, "CMSMV", { "MV001", "MV002", "MV003", "MV004" },
                  { QStringLiteral("QA-001"), QStringLiteral("来料检验规范"),
                    QStringLiteral("DOC-QA-001"), QStringLiteral("C") });
    // USERDEF and ADMUF have no audit columns, so these rows go through plain insert.
    insert(
        db, "USERDEF", { "UD001", "UD002", "UD003", "UD004", "UD005" },
        { company, n.administrator, QStringLiteral("********************"),
          QStringLiteral("InputSettings002"),
          QStringLiteral("<InputSettings002><IsKeepOnAdd>True</IsKeepOnAdd></InputSettings002>") });
    insert(db, "ADMUF", { "UF001", "UF002", "UF003", "UF004" },
           { company, QString(), QStringLiteral("ZAMI04"),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MT_User CompanyID=\"\" "
                            "ProgID=\"\"><Components>"
                            "<Component ID=\"edMA002\"><Required>-1</Required></Component>"
                            "</Components></MT_User>") });
}

} // namespace

// Built once and never changed afterwards, so the pointers handed out by findTable and
// TableDef::column stay valid.
const QList<TableDef> &allTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

// Matches without regard to case; returns nullptr when no table has that name.
const TableDef *findTable(const QString &name)
{
    for (const TableDef &t : allTables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

static const QHash<QString, ColumnDef::Type> &columnTypes()
{
    static const QHash<QString, ColumnDef::Type> types = [] {
        QHash<QString, ColumnDef::Type> h;
        for (const TableDef &t : allTables()) {
            for (const ColumnDef &c : t.columns)
                h.insert(c.name.toUpper(), c.type);
        }
        return h;
    }();
    return types;
}

// Only the name is looked up, with no table; a name found in no table is neither numeric nor text.
bool isNumericColumn(const QString &column)
{
    const auto it = columnTypes().constFind(column.toUpper());
    return it != columnTypes().constEnd() && (*it == ColumnDef::Integer || *it == ColumnDef::Float);
}

bool isTextColumn(const QString &column)
{
    const auto it = columnTypes().constFind(column.toUpper());
    return it != columnTypes().constEnd() && (*it == ColumnDef::Text || *it == ColumnDef::Memo);
}

// When CUSMA exists the schema counts as created, and only the security tables and lookup masters
// are added if missing, each with its demo rows.
void ensureSchema(Database &db, const DemoNames &names)
{
    if (db.tableExists(QStringLiteral("CUSMA"))) {
        ensureSecurityTables(db, &names);
        ensureLookupMasters(db, &names);
        return;
    }
    inTransaction(db, [&] {
        // Lock key 4711 is shared by all three ensure functions and is released when the
        // transaction ends; SQLite takes no lock here.
        if (db.kind() == Database::Kind::PostgreSQL)
            db.execute(QStringLiteral("SELECT pg_advisory_xact_lock(4711)"));
        // Another session may have finished the work while this one waited.
        if (db.tableExists(QStringLiteral("CUSMA")))
            return;
        for (const TableDef &t : allTables())
            db.execute(createSql(t, db.kind()));
        insertDemo(db, names);
    });
}

// With `demo` null, missing tables are created empty. Passwords are inserted only when KVRPW is
// created here, so an existing KVRPW is never filled again.
void ensureSecurityTables(Database &db, const DemoNames *demo)
{
    if (db.tableExists(QStringLiteral("KVRPW")) && db.tableExists(QStringLiteral("KVRTK")))
        return;
    inTransaction(db, [&] {
        if (db.kind() == Database::Kind::PostgreSQL)
            db.execute(QStringLiteral("SELECT pg_advisory_xact_lock(4711)"));
        for (const TableDef &t : securityTables()) {
            // Checked per table under the lock, so only the missing one of the pair is created.
            if (db.tableExists(t.name))
                continue;
            db.execute(createSql(t, db.kind()));
            if (demo && t.name == u"KVRPW")
                insertDemoPasswords(db, *demo);
        }
    });
}

void ensureLookupMasters(Database &db, const DemoNames *demo)
{
    // Returns true when any of the three masters is absent; it is checked once before the
    // transaction, and each table is checked again inside.
    const auto missing = [&db] {
        return std::any_of(lookupMasters().cbegin(), lookupMasters().cend(),
                           [&db](const TableDef &t) { return !db.tableExists(t.name); });
    };
    if (!missing())
        return;
    inTransaction(db, [&] {
        if (db.kind() == Database::Kind::PostgreSQL)
            db.execute(QStringLiteral("SELECT pg_advisory_xact_lock(4711)"));
        for (const TableDef &t : lookupMasters()) {
            if (db.tableExists(t.name))
                continue;
            db.execute(createSql(t, db.kind()));
            if (demo)
                insertLookupDemo(db, *demo, t.name);
        }
    });
}

// Security tables are left out entirely. Every other table is readable, and it is writable unless
// it is in `unchangeable`; all names are stored upper-cased.
ClientRules clientRules()
{
    static const QSet<QString> unchangeable {
        "KVRMA", "KVRMB", "KVRMF", "ADMMB",   "ADMSD",   "ADMTK",
        "ADMTL", "ADMNH", "ADMUF", "CONSAVE", "USERDEF",
    };
    ClientRules rules;
    for (const TableDef &t : allTables()) {
        // Password hashes and tickets: the modules' own, out of every statement's reach.
        if (std::any_of(securityTables().cbegin(), securityTables().cend(),
                        [&t](const TableDef &s) { return s.name == t.name; }))
            continue;
        rules.readable.insert(t.name.toUpper());
        if (!unchangeable.contains(t.name.toUpper()))
            rules.writable.insert(t.name.toUpper());
    }
    rules.role = QStringLiteral("orvane_client");
    return rules;
}

// Does nothing except on PostgreSQL. It creates the role if needed, makes the current user a
// member, and then under lock 4712 sets the role's table privileges in the current schema to match
// `rules`.
void ensureClientRole(Database &db, const ClientRules &rules)
{
    if (db.kind() != Database::Kind::PostgreSQL)
        return;
    // Double-quotes an identifier and doubles any quotes inside it, so a"b becomes "a""b".
    const auto quoted = [](const QString &name) {
        return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    const QString role = quoted(rules.role);
    if (db.query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), { rules.role })
            .isEmpty()) {
        // Roles belong to the whole server: another database's session may
        // create it at the same moment.
        db.execute(QStringLiteral("DO $body$ BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN "
                                  "duplicate_object OR unique_violation THEN NULL; END $body$")
                       .arg(role));
    }
    // Reads the first column of the first row; GRANT runs only when the current user is not yet a
    // member.
    if (!db.query(QStringLiteral("SELECT pg_has_role(current_user, ?, 'MEMBER')"), { rules.role })
             .value(0)
             .value(0)
             .toBool())
        db.execute(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(role));
    inTransaction(db, [&] {
        // Uses a key of its own, separate from the 4711 that schema creation takes.
        db.execute(QStringLiteral("SELECT pg_advisory_xact_lock(4712)"));
        const QString schema
            = db.query(QStringLiteral("SELECT current_schema()")).value(0).value(0).toString();
        // Every grant on the schema's tables is revoked first and then granted again from `rules`.
        // Both steps run in this one transaction, so they commit together, and a table left out of
        // the rules keeps no privileges.
        db.execute(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2")
                       .arg(quoted(schema), role));
        const QList<Row> tables = db.query(
            QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                           "table_schema = current_schema() AND table_type = 'BASE TABLE'"));
        for (const Row &t : tables) {
            const QString name = t.value(0).toString();
            // The rules hold upper-case names. createSql writes names unquoted, which PostgreSQL
            // folds to lower case, so table_name is compared upper-cased and then quoted exactly
            // as returned.
            const QString upper = name.toUpper();
            if (rules.readable.contains(upper))
                db.execute(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(quoted(name), role));
            if (rules.writable.contains(upper))
                db.execute(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON %1 TO %2")
                               .arg(quoted(name), role));
        }
    });
}

} // namespace zami::server

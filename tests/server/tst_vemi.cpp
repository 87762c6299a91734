#include "platform/data/datapacket.h"
#include "serverenv.h"
#include "vemimodule.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

extern "C" plat::AutomationObject *OrvaneCreateObject(const char *progId);

namespace {

class VemiTest : public ::testing::TestWithParam<zt::ServerEnv::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        env = std::make_unique<zt::ServerEnv>(GetParam());
    }

    std::unique_ptr<VemiModule> login(const QString &user = QStringLiteral("DS"))
    {
        auto m = std::make_unique<VemiModule>(env->config());
        EXPECT_EQ(connect(*m, "ZAMI04", user, "DEMO", env->database()), 0);
        return m;
    }
    static int connect(VemiModule &m, const QString &program, const QString &user,
                       const QString &company, const QString &db)
    {
        QList<OleVariant> args { OleVariant::arrayOf(
            { program, user, company, db, "True", "False" }) };
        return m.invoke(QStringLiteral("Connect"), args).toInt();
    }
    static OleVariant call(plat::AutomationObject &m, const char *name, QList<OleVariant> args = {})
    {
        return m.invoke(QString::fromLatin1(name), args);
    }
    OleVariant counter(VemiModule &m, const char *command, const OleVariant &params)
    {
        return call(m, "GETCOUNTER",
                    { command, params, OleVariant::arrayOf({ "DEMO", env->database() }) });
    }
    static plat::DataPacket fetch(VemiModule &m, const char *provider, int count,
                                  int *recsOut = nullptr)
    {
        OleVariant recs, params, owner;
        QList<OleVariant> args { provider,
                                 count,
                                 OleVariant::byRef(recs),
                                 0,
                                 "",
                                 OleVariant::byRef(params),
                                 OleVariant::byRef(owner) };
        const plat::DataPacket p = plat::DataPacket::fromVariant(m.invoke("AS_GetRecords", args));
        if (recsOut)
            *recsOut = recs.toInt();
        return p;
    }
    static void request(VemiModule &m, const char *provider, const QString &where,
                        const QString &order = {})
    {
        call(m, "AS_DataRequest", { provider, OleVariant::arrayOf({ where, order }) });
    }
    static plat::ReconcileErrors apply(VemiModule &m, const plat::Delta &delta, int maxErrors,
                                       int *errors)
    {
        OleVariant count, owner;
        QList<OleVariant> args { "pvdMain", delta.toVariant(), maxErrors, OleVariant::byRef(count),
                                 OleVariant::byRef(owner) };
        const auto r = plat::ReconcileErrors::fromVariant(m.invoke("AS_ApplyUpdates", args));
        *errors = count.toInt();
        return r;
    }
    //! A delta changing MA002 of one fetched record.
    static plat::Delta renameDelta(const plat::DataPacket &p, int row, const QString &name)
    {
        plat::Delta d;
        d.fields = p.fields;
        plat::DeltaChange c;
        c.kind = plat::ChangeKind::Modify;
        c.original = p.rows[row];
        c.current = plat::PacketRow(p.fields.size());
        c.current[p.fieldIndex("MA002")] = name;
        d.changes << c;
        return d;
    }
    static QString nameOf(VemiModule &m, const QString &code)
    {
        request(m, "pvdMain", QStringLiteral("MA001 = '%1'").arg(code));
        const plat::DataPacket p = fetch(m, "pvdMain", 5);
        return p.rows.isEmpty() ? QStringLiteral("<none>")
                                : p.rows[0][p.fieldIndex("MA002")].toString();
    }

    std::unique_ptr<zt::ServerEnv> env;
};

TEST_P(VemiTest, ConnectAnswersZeroOrWhatIsUnknown)
{
    VemiModule m(env->config());
    EXPECT_EQ(connect(m, "ZAMI04", "DS", "DEMO", "NOSUCHDB"), 1);
    EXPECT_EQ(connect(m, "ZAMI04", "DS", "NOPE", env->database()), 2);
    EXPECT_EQ(connect(m, "ZAMI04", "NOBODY", "DEMO", env->database()), 3);
    EXPECT_EQ(connect(m, "NOPROG", "DS", "DEMO", env->database()), 4);
    EXPECT_EQ(connect(m, "ZAMI04", "DS", "DEMO", "../../etc/passwd"), 1);
    QList<OleVariant> none;
    EXPECT_EQ(call(m, "SvrData").toString(), QString());
    EXPECT_THROW(call(m, "AS_GetRecords", { "pvdMain", 20 }), plat::Exception);
    EXPECT_EQ(connect(m, "zami04", "DS", "DEMO", env->database()), 0);
}

TEST_P(VemiTest, ServerDataWhatIsAndSystemInfo)
{
    auto m = login(QStringLiteral("LIN"));
    const QStringList lines = call(*m, "SvrData").toString().split(QStringLiteral("\r\n"));
    for (const char *line :
         { "USER_GROUP=SALES", "GROUP_LIST='SALES'", "M11_TABLE=CUSMA", "M11_KEY=MA001",
           "MAX_RECORD=20", "BaseLimited=N", "EX_POWER=btnPrint=N",
           "POWER_DATA=,Y,Y,YYYYNYYNYNNN,NYYNNNN,NNNNNNN", "D11_TABLE=" })
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
    EXPECT_EQ(call(*m, "WhatIs", { "SQLTYPE" }).toInt(), 0);
    EXPECT_EQ(call(*m, "Whatis", { "today" }).toString(),
              QDate::currentDate().toString("yyyyMMdd"));
    EXPECT_THROW(call(*m, "WhatIs", { "COLOUR" }), plat::Exception);
    EXPECT_THROW(call(*m, "NoSuchMember"), plat::Exception);

    const OleVariant info = counter(*m, "GetSysInfo", OleVariant::arrayOf({ "DEMO" }));
    ASSERT_EQ(info.dimCount(), 2);
    QMap<QString, QString> values;
    for (int i = 0; i <= info.highBound(2); ++i)
        values.insert(info.element(0, i).toString(), info.element(1, i).toString());
    EXPECT_EQ(values.value("SYS001"), "1");
    EXPECT_EQ(values.value("SYS002"), "/");
    EXPECT_EQ(values.value("SYS003"), "RMB");
    EXPECT_EQ(values.value("KVR002"), QStringLiteral("华东示范贸易有限公司"));
}

TEST_P(VemiTest, MainProviderHandsOutPacketsInTurnAndCounts)
{
    auto m = login();
    int recs = -1;
    plat::DataPacket first = fetch(*m, "pvdMain", 5, &recs);
    EXPECT_EQ(recs, 5);
    EXPECT_TRUE(first.more);
    const int code = first.fieldIndex("MA001");
    ASSERT_GE(code, 0);
    EXPECT_TRUE(first.fields[code].key);
    EXPECT_EQ(first.fields[code].size, 6);
    EXPECT_EQ(first.fields[first.fieldIndex("UDF51")].kind, plat::FieldKind::Float);
    EXPECT_EQ(first.rows[0][code].toString(), "01");
    EXPECT_EQ(first.rows[0][first.fieldIndex("MA002")].toString(), QStringLiteral("电子元器件"));
    const plat::DataPacket second = fetch(*m, "pvdMain", 5);
    EXPECT_EQ(second.rows[0][code].toString(), "06");
    const plat::DataPacket rest = fetch(*m, "pvdMain", 5);
    EXPECT_EQ(rest.rows.size(), 2);
    EXPECT_FALSE(rest.more);
    EXPECT_EQ(fetch(*m, "pvdMain", 5).rows.size(), 0);
    EXPECT_EQ(call(*m, "GetRecCount").toInt(), 12);

    request(*m, "pvdMain", QStringLiteral("CUSMA.MA002 like '%材料%'"),
            QStringLiteral("CUSMA.MA001 desc"));
    plat::DataPacket q = fetch(*m, "pvdMain", 20);
    ASSERT_EQ(q.rows.size(), 2);
    EXPECT_EQ(q.rows[0][code].toString(), "12");
    EXPECT_EQ(call(*m, "GetRecCount").toInt(), 2);

    call(*m, "SetTopRow", { 2 });
    request(*m, "pvdMain", QStringLiteral("All"));
    EXPECT_EQ(fetch(*m, "pvdMain", 20).rows.size(), 2);
    EXPECT_EQ(call(*m, "GetRecCount").toInt(), 2);

    request(*m, "pvdMain", QStringLiteral("1=2"));
    const plat::DataPacket empty = fetch(*m, "pvdMain", 20);
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_FALSE(empty.fields.isEmpty());
}

TEST_P(VemiTest, PacketsOfChangingSizesDeliverEveryRowOnceInOrder)
{
    // While one packet is handed out the next is read ahead in the size
    // asked last; asking for fewer, more, none or all must not lose,
    // repeat or reorder a row.
    const struct
    {
        QList<int> counts;
    } cases[] = {
        { { 3, 1, 5, 10 } }, { { 2, -1 } },    { { 4, 0, 4, 4, 4 } },
        { { 12, 1 } },       { { 1, 1, 20 } }, { { 5, 2, 2, 2, 2, 2 } },
    };
    auto m = login();
    QStringList all;
    request(*m, "pvdMain", QString());
    const plat::DataPacket whole = fetch(*m, "pvdMain", -1);
    for (const plat::PacketRow &row : whole.rows)
        all << row[whole.fieldIndex("MA001")].toString();
    ASSERT_EQ(all.size(), 12);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "counts " << testing::PrintToString(c.counts));
        request(*m, "pvdMain", QString());
        QStringList got;
        bool more = true;
        for (int count : c.counts) {
            int recs = -1;
            const plat::DataPacket p = fetch(*m, "pvdMain", count, &recs);
            EXPECT_EQ(recs, p.rows.size());
            if (count > 0) {
                EXPECT_LE(p.rows.size(), count);
            }
            if (count != 0)
                more = p.more;
            for (const plat::PacketRow &row : p.rows)
                got << row[p.fieldIndex("MA001")].toString();
        }
        EXPECT_EQ(got, all);
        EXPECT_FALSE(more);
    }

    // A new request, or a start over, while rows of the old one are read ahead.
    request(*m, "pvdMain", QString());
    fetch(*m, "pvdMain", 2);
    request(*m, "pvdMain", QStringLiteral("MA001 >= '10'"));
    plat::DataPacket p = fetch(*m, "pvdMain", 20);
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0][p.fieldIndex("MA001")].toString(), "10");
    request(*m, "pvdMain", QString());
    fetch(*m, "pvdMain", 4);
    OleVariant recs, params, owner;
    QList<OleVariant> again { "pvdMain",
                              2,
                              OleVariant::byRef(recs),
                              1,
                              "",
                              OleVariant::byRef(params),
                              OleVariant::byRef(owner) };
    p = plat::DataPacket::fromVariant(m->invoke("AS_GetRecords", again));
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][p.fieldIndex("MA001")].toString(), all[0]);
}

TEST_P(VemiTest, FailureWhileReadingRowsIsToldAndTheProviderGoesOn)
{
    // The condition overflows on record 05, in a packet read ahead or not.
    auto m = login();
    request(*m, "pvdMain",
            QStringLiteral("abs(CASE WHEN MA001 >= '05' THEN -9223372036854775807 - 1 ELSE 1 "
                           "END) > 0"));
    QStringList got;
    bool failed = false;
    for (int i = 0; i < 10 && !failed; ++i) {
        try {
            const plat::DataPacket p = fetch(*m, "pvdMain", 2);
            for (const plat::PacketRow &row : p.rows)
                got << row[p.fieldIndex("MA001")].toString();
            ASSERT_TRUE(p.more) << "the end reached without the failure";
        } catch (const plat::Exception &e) {
            failed = true;
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(got, QStringList({ "01", "02", "03", "04" }).mid(0, got.size()));

    request(*m, "pvdMain", QStringLiteral("MA001 >= '11'"));
    const plat::DataPacket p = fetch(*m, "pvdMain", 5);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[1][p.fieldIndex("MA001")].toString(), "12");
}

TEST_P(VemiTest, InjectionThroughAConditionIsRefused)
{
    auto m = login();
    for (const char *where : { "1=1; DELETE FROM CUSMA", "1=1) UNION SELECT MB001 FROM KVRMB --",
                               "MA001 IN (SELECT MA001 FROM OTHERDB..CUSMA)" }) {
        SCOPED_TRACE(where);
        EXPECT_THROW(request(*m, "pvdMain", QString::fromLatin1(where)), plat::Exception);
    }
    EXPECT_THROW(request(*m, "pvdMain", "", QStringLiteral("MA001; DROP TABLE CUSMA")),
                 plat::Exception);
    EXPECT_THROW(counter(*m, "SimpleSQL", OleVariant::arrayOf({ "DELETE FROM CUSMA", "" })),
                 plat::Exception);
    EXPECT_THROW(counter(*m, "SimpleSQL",
                         OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA", "MA001", "OTHERDB" })),
                 plat::Exception);
    EXPECT_THROW(call(*m, "GETCOUNTER",
                      { "SimpleSQL", OleVariant::arrayOf({ "SELECT 1", "" }),
                        OleVariant::arrayOf({ "DEMO", "OTHERDB" }) }),
                 plat::Exception);
    request(*m, "pvdMain", "");
    EXPECT_EQ(fetch(*m, "pvdMain", 50).rows.size(), 12);
}

TEST_P(VemiTest, ApplyInsertsChangesAndDeletesWithFlags)
{
    auto m = login();
    request(*m, "pvdMain", QStringLiteral("MA001 = '01'"));
    plat::DataPacket p = fetch(*m, "pvdMain", 20);
    ASSERT_EQ(p.rows.size(), 1);
    const int flag = p.fieldIndex("FLAG");

    plat::Delta d = renameDelta(p, 0, QStringLiteral("电子元件"));
    plat::DeltaChange insert;
    insert.kind = plat::ChangeKind::Insert;
    insert.current = plat::PacketRow(p.fields.size());
    insert.current[p.fieldIndex("MA001")] = "13";
    insert.current[p.fieldIndex("MA002")] = QStringLiteral("新增类别");
    insert.current[flag] = 1;
    d.changes << insert;
    int errors = -1;
    EXPECT_TRUE(apply(*m, d, 0, &errors).entries.isEmpty());
    EXPECT_EQ(errors, 0);

    request(*m, "pvdMain", QStringLiteral("MA001 IN ('01','13')"));
    p = fetch(*m, "pvdMain", 20);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][p.fieldIndex("MA002")].toString(), QStringLiteral("电子元件"));
    EXPECT_EQ(p.rows[0][flag].toInt(), 1);
    EXPECT_EQ(p.rows[1][flag].toInt(), 1);

    plat::Delta del;
    del.fields = p.fields;
    plat::DeltaChange c;
    c.kind = plat::ChangeKind::Delete;
    c.original = p.rows[1];
    del.changes << c;
    EXPECT_TRUE(apply(*m, del, 0, &errors).entries.isEmpty());
    EXPECT_EQ(nameOf(*m, "13"), "<none>");
}

TEST_P(VemiTest, SecondSessionEditingTheSameRecordIsRefused)
{
    auto a = login();
    auto b = login(QStringLiteral("LIN"));
    request(*a, "pvdMain", QStringLiteral("MA001 = '02'"));
    request(*b, "pvdMain", QStringLiteral("MA001 = '02'"));
    const plat::DataPacket pa = fetch(*a, "pvdMain", 20);
    const plat::DataPacket pb = fetch(*b, "pvdMain", 20);
    int errors = -1;
    EXPECT_TRUE(
        apply(*a, renameDelta(pa, 0, QStringLiteral("甲改")), 0, &errors).entries.isEmpty());
    const plat::ReconcileErrors r
        = apply(*b, renameDelta(pb, 0, QStringLiteral("乙改")), 0, &errors);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::Changed);
    EXPECT_EQ(r.entries[0].changeIndex, 0);
    EXPECT_TRUE(r.entries[0].context.contains("MA001='02'"));
    ASSERT_FALSE(r.entries[0].currentValues.isEmpty());
    EXPECT_EQ(r.entries[0].currentValues[pb.fieldIndex("MA002")].toString(),
              QStringLiteral("甲改"));
    EXPECT_EQ(nameOf(*a, "02"), QStringLiteral("甲改"));

    // A deleted record is reported as missing, with no current values.
    plat::Delta del;
    del.fields = pa.fields;
    plat::DeltaChange c;
    c.kind = plat::ChangeKind::Delete;
    request(*a, "pvdMain", QStringLiteral("MA001 = '02'"));
    c.original = fetch(*a, "pvdMain", 20).rows[0];
    del.changes << c;
    EXPECT_TRUE(apply(*a, del, 0, &errors).entries.isEmpty());
    plat::Delta again = del;
    again.changes[0].previousError = 1;
    const plat::ReconcileErrors gone = apply(*b, again, 0, &errors);
    ASSERT_EQ(gone.entries.size(), 1);
    EXPECT_EQ(gone.entries[0].code, plat::ReconcileCode::Missing);
    EXPECT_EQ(gone.entries[0].previousError, 1);
    EXPECT_TRUE(gone.entries[0].currentValues.isEmpty());
}

TEST_P(VemiTest, FailedApplyLeavesTheDatabaseUnchanged)
{
    auto m = login();
    request(*m, "pvdMain", QStringLiteral("MA001 IN ('03','04')"));
    const plat::DataPacket p = fetch(*m, "pvdMain", 20);
    plat::Delta d = renameDelta(p, 0, QStringLiteral("已改名"));
    plat::DeltaChange dup;
    dup.kind = plat::ChangeKind::Insert;
    dup.current = plat::PacketRow(p.fields.size());
    dup.current[p.fieldIndex("MA001")] = "04";
    dup.current[p.fieldIndex("MA002")] = QStringLiteral("重复");
    d.changes << dup;
    plat::DeltaChange tooLong;
    tooLong.kind = plat::ChangeKind::Insert;
    tooLong.current = plat::PacketRow(p.fields.size());
    tooLong.current[p.fieldIndex("MA001")] = "1234567";
    d.changes << tooLong;

    int errors = -1;
    plat::ReconcileErrors r = apply(*m, d, 0, &errors);
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::DuplicateKey);
    EXPECT_EQ(r.entries[0].changeIndex, 1);
    EXPECT_EQ(nameOf(*m, "03"), QStringLiteral("五金工具"));

    // With no limit the good change stays and each bad one is reported.
    r = apply(*m, d, -1, &errors);
    EXPECT_EQ(errors, 2);
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.entries[1].code, plat::ReconcileCode::Invalid);
    EXPECT_EQ(nameOf(*m, "03"), QStringLiteral("已改名"));
    EXPECT_EQ(nameOf(*m, "04"), QStringLiteral("化工原料"));

    plat::Delta bad = d;
    bad.fields[0].name = "NOSUCHFIELD";
    EXPECT_THROW(apply(*m, bad, 0, &errors), plat::Exception);
    QList<OleVariant> args { "pvdMain", "not a delta", 0 };
    EXPECT_THROW(m->invoke("AS_ApplyUpdates", args), plat::Exception);
}

TEST_P(VemiTest, DetailChangesAreRefusedWithTheirRecordByATableWithoutDetails)
{
    auto m = login();
    request(*m, "pvdMain", QStringLiteral("MA001 IN ('05','06')"));
    const plat::DataPacket p = fetch(*m, "pvdMain", 20);
    ASSERT_EQ(p.rows.size(), 2);
    // The client's view of the record with a nested field the table lacks.
    plat::DataPacket nested = p;
    nested.fields.append({ "DETAIL",
                           plat::FieldKind::DataSet,
                           0,
                           false,
                           false,
                           { { "MB001", plat::FieldKind::String, 6, true, true, {} } } });
    for (plat::PacketRow &row : nested.rows)
        row.append(OleVariant::null());
    plat::Delta d = renameDelta(nested, 0, QStringLiteral("带明细"));
    d.changes[0].details.resize(nested.fields.size());
    d.changes[0].details.last() = { { plat::ChangeKind::Insert, {}, { "D1" }, 0, {} } };
    d.changes << renameDelta(nested, 1, QStringLiteral("无明细")).changes;

    int errors = -1;
    const plat::ReconcileErrors r = apply(*m, d, -1, &errors);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].changeIndex, 0);
    EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::Invalid);
    EXPECT_EQ(r.entries[0].message,
              "The table CUSMA keeps no detail records: the changes in DETAIL cannot be applied");
    const QString kept = p.rows[0][p.fieldIndex("MA002")].toString();
    EXPECT_EQ(nameOf(*m, "05"), kept);
    EXPECT_EQ(nameOf(*m, "06"), QStringLiteral("无明细"));
}

TEST_P(VemiTest, SimpleAndTransactionSql)
{
    auto m = login();
    const OleVariant rows
        = counter(*m, "SimpleSql",
                  OleVariant::arrayOf({ "select top 1 MF001,MF003,MF004,MF005,MF006 from "
                                        "$$CMSMF CMSMF where MF001='USD'",
                                        "MF001,MF004", env->database(), "N" }));
    ASSERT_EQ(rows.elementCount(), 1);
    EXPECT_EQ(rows.element(0).toList(), QList<OleVariant>({ "USD", 2 }));
    EXPECT_TRUE(counter(*m, "SimpleSQL",
                        OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA WHERE 1=2", "MA001" }))
                    .isEmpty());
    EXPECT_THROW(
        counter(*m, "SimpleSQL", OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA", "NOCOL" })),
        plat::Exception);

    const QString ins
        = QStringLiteral("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES "
                         "('ZAMI04', 'DEMO', '%1', 1)");
    counter(*m, "TransactionSQL",
            OleVariant::arrayOf({ OleVariant::arrayOf({ ins.arg("01"), ins.arg("02") }), "" }));
    // One failing statement undoes the whole batch.
    EXPECT_THROW(
        counter(*m, "TransactionSQL",
                OleVariant::arrayOf({ OleVariant::arrayOf({ ins.arg("03"), ins.arg("01") }), "" })),
        plat::Exception);
    EXPECT_THROW(counter(*m, "TransactionSQL",
                         OleVariant::arrayOf(
                             { OleVariant::arrayOf({ ins.arg("04"), "DROP TABLE ATTACH" }), "" })),
                 plat::Exception);
    const auto keys = [&] {
        QStringList k;
        const OleVariant r
            = counter(*m, "SimpleSql",
                      OleVariant::arrayOf({ " SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = "
                                            "'ZAMI04' AND CompanyID = 'DEMO' ORDER BY KeyValues",
                                            "KeyValues", env->database(), "N" }));
        for (const OleVariant &row : r.isArray() ? r.toList() : QList<OleVariant>())
            k << row.element(0).toString();
        return k;
    };
    EXPECT_EQ(keys(), QStringList({ "01", "02" }));
    counter(*m, "TransactionSQL",
            OleVariant::arrayOf(
                { OleVariant::arrayOf({ " DELETE FROM ATTACH  WHERE Parent = 'ZAMI04'        AND "
                                        "CompanyID = 'DEMO'        AND KeyValues = '01' " }),
                  "" }));
    EXPECT_EQ(keys(), QStringList({ "02" }));
}

TEST_P(VemiTest, UserSettingsResolveProgramScopeOverTheCommonOne)
{
    auto m = login();
    const QString stars = QStringLiteral("********************");
    auto get = [&](const char *section) {
        return counter(*m, "GetUserDefine",
                       OleVariant::arrayOf({ "DEMO", "DS", "ZAMI04", section }))
            .toString();
    };
    auto set = [&](const QString &scope, const char *path, const QString &value) {
        counter(*m, "SetUserDefine", OleVariant::arrayOf({ "DEMO", "DS", scope, path, value }));
    };
    EXPECT_EQ(get("InputSettings003"), QString());
    set(stars, "InputSettings003/IsColorManage", "False");
    set(stars, "InputSettings003/Other", "True");
    set("ZAMI04", "InputSettings003/IsColorManage", "True");
    EXPECT_EQ(get("InputSettings003"),
              "<InputSettings003><IsColorManage>True</IsColorManage><Other>True</Other></"
              "InputSettings003>");
    const QString numbers
        = "<NumberFieldsSetting Enabled=\"True\">  "
          "<QuantityFieldAutoZero>True</QuantityFieldAutoZero>"
          "  <QuantityFieldThousand>False</QuantityFieldThousand>  <MoneyFieldAutoZero>True"
          "</MoneyFieldAutoZero>  "
          "<MoneyFieldThousand>True</MoneyFieldThousand></NumberFieldsSetting>";
    set(stars, ".", numbers);
    const QString back = get("NumberFieldsSetting");
    EXPECT_TRUE(back.contains("<QuantityFieldThousand>False</QuantityFieldThousand>"))
        << back.toStdString();
    EXPECT_TRUE(back.contains("Enabled=\"True\""));
    EXPECT_THROW(set(stars, "a/b/c", "x"), plat::Exception);
    EXPECT_THROW(set(stars, ".", "not xml"), plat::Exception);
}

TEST_P(VemiTest, UserDefinedFieldRulesAreEvaluatedWithBoundValues)
{
    auto m = login();
    auto run = [&](const QString &expr, const QList<OleVariant> &values) {
        const OleVariant r = counter(
            *m, "QueryUDFData",
            OleVariant::arrayOf({ expr, "", env->database(), "N", OleVariant::fromList(values) }));
        return r.isArray() ? r.element(0).element(0) : OleVariant();
    };
    EXPECT_EQ(run("LEN(:1)", { QStringLiteral("机械零部件") }).toInt(), 5);
    EXPECT_EQ(run("'新建于' + :TODAY", {}).toString(),
              QStringLiteral("新建于") + QDate::currentDate().toString("yyyyMMdd"));
    // A value is data even when it looks like SQL.
    EXPECT_EQ(run(":1 + '!'", { QStringLiteral("'); DELETE FROM CUSMA; --") }).toString(),
              QStringLiteral("'); DELETE FROM CUSMA; --!"));
    EXPECT_EQ(run("SELECT MA002 FROM $$CUSMA WHERE MA001 = :1", { "05" }).toString(),
              QStringLiteral("包装材料"));
    EXPECT_THROW(run(":3", { "a" }), plat::Exception);
    EXPECT_THROW(run("1; DELETE FROM CUSMA", {}), plat::Exception);
    request(*m, "pvdMain", "");
    EXPECT_EQ(fetch(*m, "pvdMain", 50).rows.size(), 12);
}

TEST_P(VemiTest, ColourProviderDescribesEveryRecord)
{
    auto m = login();
    request(*m, "pvdColor", QStringLiteral("CUSMA.MA001 IN ('01','03','05')"));
    const plat::DataPacket p = fetch(*m, "pvdColor", 20);
    ASSERT_EQ(p.fields.size(), 3);
    EXPECT_EQ(p.fields[0].name, "MA001");
    EXPECT_EQ(p.fields[1].name, "gdHead");
    EXPECT_EQ(p.fields[2].name, "edMA002");
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0][1].toString(), "bkcolor=16777215;colorx=255");
    EXPECT_EQ(p.rows[1][1].toString(), "");
    EXPECT_EQ(p.rows[2][1].toString(), "bkcolor=65535;colorx=0;bold=Y");
    EXPECT_EQ(p.rows[1][2].toString(), "bkcolor=';colorx=16711680;italic=Y");
    EXPECT_EQ(p.rows[0][2].toString(), "");
}

TEST_P(VemiTest, SavedSchemesPerUserAndProgram)
{
    auto m = login();
    auto insert = [&](const QString &name, bool replace) {
        return call(*m, "InsertConTable",
                    { OleVariant::arrayOf(
                        { name, "DS", "20240105", "ZAMI04", "1000\x07", 0, replace }) })
            .toString();
    };
    EXPECT_EQ(insert(QStringLiteral("常用查询"), false), QString());
    EXPECT_EQ(insert(QStringLiteral("材料类"), false), QString());
    EXPECT_FALSE(insert(QStringLiteral("常用查询"), false).isEmpty());
    EXPECT_EQ(insert(QStringLiteral("常用查询"), true), QString());
    EXPECT_FALSE(insert(QString(21, u'名'), false).isEmpty());
    EXPECT_FALSE(call(*m, "InsertConTable",
                      { OleVariant::arrayOf({ "x", "LIN", "20240105", "ZAMI04", "", 0, false }) })
                     .toString()
                     .isEmpty());
    call(*m, "LoadTable", { OleVariant::arrayOf({ "DS", "ZAMI04" }) });
    plat::DataPacket p = fetch(*m, "pvdConSave", 20);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(call(*m, "ChangeConName",
                   { OleVariant::arrayOf({ QStringLiteral("材料类"), "DS", "ZAMI04" }),
                     OleVariant::arrayOf({ QStringLiteral("常用查询"), "DS", "ZAMI04" }) })
                  .toString()
                  .isEmpty(),
              false);
    EXPECT_EQ(call(*m, "ChangeConName",
                   { OleVariant::arrayOf({ QStringLiteral("材料类"), "DS", "ZAMI04" }),
                     OleVariant::arrayOf({ QStringLiteral("材料"), "DS", "ZAMI04" }) })
                  .toString(),
              QString());
    EXPECT_EQ(call(*m, "DeleteConTable",
                   { OleVariant::arrayOf({ QStringLiteral("常用查询"), "DS", "ZAMI04" }) })
                  .toString(),
              QString());
    EXPECT_FALSE(call(*m, "DeleteConTable",
                      { OleVariant::arrayOf({ QStringLiteral("常用查询"), "DS", "ZAMI04" }) })
                     .toString()
                     .isEmpty());
    call(*m, "LoadTable", { OleVariant::arrayOf({ "DS", "ZAMI04" }) });
    p = fetch(*m, "pvdConSave", 20);
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][p.fieldIndex("NCONDITION")].toString(), QStringLiteral("材料"));
}

TEST_P(VemiTest, FormatDocumentAndLookups)
{
    auto m = login();
    EXPECT_TRUE(call(*m, "GetFormat", { "DEMO", "ZAMI04" }).toString().contains("edMA002"));
    EXPECT_EQ(call(*m, "GetFormat", { "DEMO", "OTHER" }).toString(), QString());
    const OleVariant limited = call(*m, "GetBaseLimitedRecs", { "M11_", "", 12 });
    EXPECT_EQ(limited.element(0).toInt(), -1);

    PellorModule pellor(env->config());
    OleVariant params = OleVariant::arrayOf(
        { "CUSMA", "01", OleVariant::arrayOf({ "0" }), false, "", "DEMO", env->database() });
    QList<OleVariant> args { OleVariant::byRef(params) };
    const OleVariant rows = pellor.invoke("F2GetData", args);
    ASSERT_EQ(rows.elementCount(), 9);
    EXPECT_EQ(rows.element(0).toList(), QList<OleVariant>({ "01", QStringLiteral("电子元器件") }));
    OleVariant bad
        = OleVariant::arrayOf({ "KVRMF", "01", OleVariant(), false, "", "DEMO", env->database() });
    QList<OleVariant> badArgs { bad };
    EXPECT_THROW(pellor.invoke("F2GetData", badArgs), plat::Exception);
}

// The host validator's checks and reads, through the gateway.
TEST_P(VemiTest, ValidatorChecksAndReads)
{
    auto m = login();
    const auto check = [&](const char *table, const char *no, QList<OleVariant> keys) {
        keys << OleVariant();
        return counter(*m, "CheckValue",
                       OleVariant::arrayOf({ table, no, OleVariant::fromList(keys) }));
    };
    const auto texts = [](const OleVariant &v) {
        QStringList out;
        for (const OleVariant &item : v.toList())
            out << (item.isArray() ? item.toList().value(0).toString() + u'|'
                            + item.toList().value(1).toString()
                                   : item.toString());
        return out.join(u',');
    };
    const struct
    {
        const char *table, *no;
        QList<OleVariant> keys;
        QString expected; // empty: not found
    } cases[] = {
        { "CUSMA", "01", { "05" }, QStringLiteral("05,包装材料") },
        { "CUSMA", "01", { "99" }, {} },
        { "ADMMD", "03", { "CUSMA" }, QStringLiteral("UDF01|管控说明,UDF51|安全系数") },
        { "ADMMD", "03", { "NOTABLE" }, {} },
        { "NUMFD", "01", { "CUSMA" }, QStringLiteral("UDF51|10") },
        { "F2LINK", "01", { "1", "CUSMA", "MA001" }, QStringLiteral("CUSMA,01") },
        { "F2LINK", "01", { "1", "CUSMA", "MA002" }, {} },
        { "INVMB", "12", { "A1001" }, QStringLiteral("DOC-A1001,B") },
        { "INVMB", "12", { "A1002" }, QStringLiteral(",") },
        { "CMSMV", "07", { "QA-001" }, QStringLiteral("DOC-QA-001,C") },
        { "INVMH", "01", { "6901234567892" }, QStringLiteral("A1001|") },
        { "INVMH", "01", { "' OR '1'='1" }, {} },
    };
    for (const auto &c : cases) {
        const OleVariant answer = check(c.table, c.no, c.keys);
        EXPECT_EQ(answer.isEmpty(), c.expected.isEmpty()) << c.table << c.no;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(texts(answer), c.expected) << c.table << c.no;
        }
    }

    const OleVariant program = counter(
        *m, "QueryData",
        OleVariant::arrayOf({ "ADMMB", "06", OleVariant::arrayOf({ "ZAMI04", env->database() }) }));
    const QList<OleVariant> items = program.toList();
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0].toString(), QStringLiteral("合同品号类别建立作业"));
    EXPECT_EQ(items[7].toString(), QStringLiteral("N"));
    EXPECT_EQ(items[9].toString(), QStringLiteral("Contract Item Category"));

    EXPECT_TRUE(check("DOCUS", "01", { "常用", "DS", "ZAMI04" }).isEmpty());
    call(*m, "InsertConTable",
         { OleVariant::arrayOf({ "常用", "DS", "20240301", "ZAMI04", "<c/>", 0, false }) });
    EXPECT_EQ(texts(check("DOCUS", "01", { "常用", "DS", "ZAMI04" })), QStringLiteral("常用"));
    EXPECT_THROW(check("CUSMA", "99", { "01" }), plat::Exception);
}

TEST_P(VemiTest, QueryMaxSeqNumbersAfterTheProgramRule)
{
    auto m = login();
    const auto next = [&](const char *table, const char *fields, QList<OleVariant> values,
                          const char *date, const char *program) {
        values << OleVariant();
        return counter(*m, "QueryMaxSeq",
                       OleVariant::arrayOf(
                           { table, fields, OleVariant::fromList(values), date, program }))
            .toString();
    };
    // ZAMI04: two digits, no prefix or date; the demo codes go up to 12.
    EXPECT_EQ(next("CUSMA", "MA001,", { "" }, "20240301", "ZAMI04"), QStringLiteral("13"));
    // Codes of that length that are no numbers, more of them than one read
    // takes, sort above the last number and are passed over.
    QStringList codes;
    for (char letter = 'A'; letter <= 'H'; ++letter) {
        for (int digit = 0; digit < 10; ++digit)
            codes << QStringLiteral("('DEMO', '%1%2', 'x')").arg(QLatin1Char(letter)).arg(digit);
    }
    call(*m, "GETCOUNTER",
         { "TransactionSQL",
           OleVariant::arrayOf({ OleVariant::arrayOf({ "INSERT INTO CUSMA (COMPANY, MA001, MA002) "
                                                       "VALUES "
                                                       + codes.join(u',') }),
                                 "" }),
           OleVariant::arrayOf({ "DEMO", env->database() }) });
    EXPECT_EQ(next("CUSMA", "MA001,", { "" }, "20240301", "ZAMI04"), QStringLiteral("13"));
    call(*m, "GETCOUNTER",
         { "TransactionSQL",
           OleVariant::arrayOf(
               { OleVariant::arrayOf({ "INSERT INTO ADMNM (NM001, NM002, NM003, NM004) VALUES "
                                       "('ZAMI09', 'K', 3, 'M')",
                                       "INSERT INTO CUSMA (COMPANY, MA001, MA002) VALUES ('DEMO', "
                                       "'K20240', 'x')" }),
                 "" }),
           OleVariant::arrayOf({ "DEMO", env->database() }) });
    // Prefix and month leave one digit of the six-character code.
    EXPECT_THROW(next("CUSMA", "MA001,", { "" }, "2024/03/01", "ZAMI09"), plat::Exception);
    // Without a rule the serial fills the column; shorter codes do not count.
    EXPECT_EQ(next("CUSMA", "MA001,", { "" }, "", "NORULE"), QStringLiteral("000001"));
    EXPECT_THROW(next("NOTABLE", "MA001,", { "" }, "", "ZAMI04"), plat::Exception);
    EXPECT_THROW(next("CUSMA", "NOFIELD,", { "" }, "", "ZAMI04"), plat::Exception);
}

INSTANTIATE_TEST_SUITE_P(Engines, VemiTest,
                         ::testing::Values(zt::ServerEnv::SQLite, zt::ServerEnv::PostgreSQL),
                         [](const auto &info) { return zt::engineName(info.param); });

TEST(ModuleFactory, CreatesBothModulesByClassNameInAnyCase)
{
    std::unique_ptr<plat::AutomationObject> a(OrvaneCreateObject("VEMI11S.Class1"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->className(), "Vemi11S.Class1");
    std::unique_ptr<plat::AutomationObject> b(OrvaneCreateObject("pellors.class1"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->className(), "PellorS.Class1");
    EXPECT_EQ(OrvaneCreateObject("Other.Class1"), nullptr);
    EXPECT_EQ(OrvaneCreateObject(nullptr), nullptr);
}

} // namespace

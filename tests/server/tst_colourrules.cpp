#include "kernel/alertlog.h"
#include "platform/data/wirepacket.h"
#include "session.h"
#include "testserver.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zami::server;

namespace {

class ColourRulesTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    void storeRules(const QString &components)
    {
        const auto db = server->openDatabase();
        ASSERT_TRUE(db);
        db->writer().execute(QStringLiteral("UPDATE ADMNH SET NH003 = ? WHERE NH001 = 'ZAMI04'"),
                             { QStringLiteral("<colormanager><head>") + components
                               + QStringLiteral("</head></colormanager>") });
    }
    //! Everything the colour rules wrote to the alert log.
    static QString colourLog()
    {
        const QDir dir(zami::GetKernelBasePath() + QStringLiteral("/Log"));
        QString text;
        for (const QString &name : dir.entryList({ QStringLiteral("Alert_pvdColor_*") })) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    std::unique_ptr<zt::TestServer> server;
};

// A component name becomes a column alias: a name that is no identifier is
// skipped with a line in the alert log, never pasted into the statement,
// and the other components are still described.
TEST_P(ColourRulesTest, ComponentsNamedLikeNoIdentifierAreSkippedAndLogged)
{
    const char *const hostile[] = {
        "x&quot; FROM KVRMA --", "a,b", "gd Head", "ed;DROP TABLE CUSMA", "line&#10;forged", "",
    };
    QString components;
    for (const char *name : hostile)
        components += QStringLiteral("<component name=\"%1\" enable=\"Y\"><condition value=\"1=1\" "
                                     "colorx=\"1\"/></component>")
                          .arg(QLatin1String(name));
    // Plain names pass, words the engines reserve among them.
    components += QStringLiteral(
        "<component name=\"gdHead\" enable=\"Y\"><condition value=\"CUSMA.MA001 = '01'\" "
        "colorx=\"255\"/></component><component name=\"select\" enable=\"Y\"/>"
        "<component name=\"_from2\" enable=\"Y\"><condition value=\"1=1\" bold=\"Y\"/>"
        "</component>");
    storeRules(components);

    auto m = server->session();
    m->request(QStringLiteral("CUSMA.MA001 IN ('01','02')"), {}, "pvdColor");
    const plat::WirePacket p = m->fetch(20, nullptr, "pvdColor");
    QStringList names;
    for (const plat::PacketField &f : p.fields)
        names << f.name;
    EXPECT_EQ(names, QStringList({ "MA001", "gdHead", "select", "_from2" }));
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][1].toString(), "colorx=255");
    EXPECT_EQ(p.rows[1][1].toString(), "");
    EXPECT_EQ(p.rows[0][2].toString(), "");
    EXPECT_EQ(p.rows[1][3].toString(), "bold=Y");

    const QString log = colourLog();
    EXPECT_TRUE(log.contains(QStringLiteral("\"x\" FROM KVRMA --\""))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"a,b\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"ed;DROP TABLE CUSMA\"")));
    // A stored line break cannot start a forged line of its own.
    EXPECT_TRUE(log.contains(QStringLiteral("\"line?forged\"")));
    EXPECT_EQ(log.count(u'\n'), 6);
}

INSTANTIATE_TEST_SUITE_P(Engines, ColourRulesTest, zt::bothEngines(), zt::EngineName());

} // namespace

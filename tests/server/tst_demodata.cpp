// The demo company's rows must be in the layouts the client writes and reads,
// or the demo shows what a real database never holds.
#include "database.h"
#include "schema.h"
#include "testenv.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace zami::server;

namespace {

class DemoData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = Database::openSqlite(dir.filePath("demo.db"), false, true);
        ensureSchema(*db, names);
    }

    QString single(const QString &sql, const Row &params = {})
    {
        const QList<Row> rows = db->query(sql, params);
        return rows.isEmpty() ? QString() : rows.first().first().toString();
    }

    zt::TempDir dir;
    DemoNames names;
    std::unique_ptr<Database> db;
};

// Date-times are seventeen digits: date, hours, minutes, seconds, milliseconds.
TEST_F(DemoData, AuditDateTimesUseTheSeventeenDigitLayout)
{
    static const QRegularExpression layout(QStringLiteral("^\\d{17}$"));
    int checked = 0;
    for (const TableDef &t : allTables()) {
        for (const char *column : { "CREATE_DATE", "MODI_DATE" }) {
            if (!t.column(QString::fromLatin1(column)))
                continue;
            const QList<Row> rows
                = db->query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> ''").arg(column, t.name));
            for (const Row &r : rows) {
                const QString stamp = r.first().toString();
                EXPECT_TRUE(layout.match(stamp).hasMatch())
                    << t.name.toStdString() << "." << column << " = " << stamp.toStdString();
                EXPECT_TRUE(QDateTime::fromString(stamp.left(14), QStringLiteral("yyyyMMddHHmmss"))
                                .isValid())
                    << stamp.toStdString();
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(DemoData, SettingsDocumentHasTheUserRoot)
{
    const QString text = single(QStringLiteral("SELECT UF004 FROM ADMUF WHERE UF003 = 'ZAMI04'"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.toUtf8().constData())) << text.toStdString();
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "MT_User");
    EXPECT_TRUE(root.attribute("CompanyID"));
    EXPECT_TRUE(root.attribute("ProgID"));
    EXPECT_TRUE(root.child("Components"));
}

// A rule names a component of the program's window: the browse grid or an
// edit control; a field name matches no component and paints nothing.
TEST_F(DemoData, ColourRulesNameWindowComponents)
{
    const QString text = single(QStringLiteral("SELECT NH003 FROM ADMNH WHERE NH001 = 'ZAMI04'"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.toUtf8().constData()));
    static const QRegularExpression component(QStringLiteral("^(gdHead|ed(MA00[12]|UDF\\d\\d))$"));
    const pugi::xpath_node_set rules = doc.select_nodes("//component");
    ASSERT_GT(rules.size(), 0u);
    for (const pugi::xpath_node &rule : rules) {
        const QString name = QString::fromUtf8(rule.node().attribute("name").value());
        EXPECT_TRUE(component.match(name).hasMatch()) << name.toStdString();
    }
}

} // namespace

/*
 * Tests how the broker's GetCalcValue asks the lookup server. With no lookup server the value is
 * emptied. With one, the server's GetCalcValue answer comes back as text. A lookup server that
 * lacks the method leads to a message dialog and an empty value.
 */
#include "brokerfixture.h"

using namespace zami;
using plat::OleVariant;
using zt::FakeObject;

TEST_F(BrokerTest, CalculatorAnswersTheLookupServersValue)
{
    auto lookup = FakeObject::make();
    lookup->method(QStringLiteral("GetCalcValue"), [](QList<OleVariant> &a) {
        return OleVariant(a[0].toString() == QLatin1String("1+2") ? 3 : 0);
    });
    makeBroker();
    QString value = QStringLiteral("old");
    broker->GetCalcValue(QStringLiteral("1+2"), value);
    // The value starts as "old" so the check shows that the call empties it instead of leaving it
    // alone.
    EXPECT_EQ(value, QString()) << "no lookup server, no value";

    broker->LookupObject = lookup->variant();
    broker->GetCalcValue(QStringLiteral("1+2"), value);
    EXPECT_EQ(value, QStringLiteral("3"));
    const auto calls = lookup->callsOf(QStringLiteral("GetCalcValue"));
    ASSERT_EQ(calls.size(), 1);
    // The fake receives exactly two arguments: the expression as typed, and the fixture's handle()
    // as a 64-bit integer.
    EXPECT_EQ(calls[0].args, QList<OleVariant>({ "1+2", qint64(handle()) }));
}

TEST_F(BrokerTest, CalculatorMissingFromTheLookupServerAsksForAnUpdate)
{
    // The template is only %s, so the dialog shows exactly the text the broker formats into it.
    messages[QStringLiteral("E;000032")] = QStringLiteral("%s");
    makeBroker();
    broker->LookupObject = FakeObject::make()->variant();
    zt::ShownDialog shown;
    zt::clickWhenShown(shown, QStringLiteral("确定"));
    QString value = QStringLiteral("old");
    broker->GetCalcValue(QStringLiteral("1+2"), value);
    EXPECT_EQ(value, QString());
    EXPECT_EQ(shown.text, QStringLiteral("请更新PellorC.dll "));
    // The window must see exactly one after-messages notice once the dialog closes.
    EXPECT_EQ(window->afterMessages, 1);
}

#include "hostenv.h"
#include "hostwindow.h"

#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace halden;
using plat::OleVariant;

namespace {

class HostWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<THostWindow>(context);
        window->ReportError = [this](const QString &text) { errors << text; };
    }

    zt::HostEnv env;
    std::shared_ptr<THostContext> context = std::make_shared<THostContext>();
    std::unique_ptr<THostWindow> window;
    QStringList errors;
};

} // namespace

TEST_F(HostWindowTest, LogsInAndListsThePrograms)
{
    env.addProgram(QStringLiteral("C_PKG"), zt::HostEnv::pluginPath(9));
    env.addProgram(QStringLiteral("C_PKG7"), zt::HostEnv::pluginPath(7));
    // A library that is no program is not listed.
    env.addProgram(QStringLiteral("C_PKG"), zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"),
                   QStringLiteral("Kvlanguage.so"));
    ASSERT_TRUE(window->Login({ "DS", "DEMO", "DEMO" })) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(context->Login.UserID, QStringLiteral("DS"));
    ASSERT_EQ(window->Programs().size(), 2);
    EXPECT_TRUE(window->Programs()[0].endsWith(QStringLiteral("C_PKG/Zami04C.so")));
    EXPECT_TRUE(window->Programs()[1].endsWith(QStringLiteral("C_PKG7/Zami04C.so")));
}

TEST_F(HostWindowTest, RefusesAWrongLoginWithAClearMessage)
{
    const struct
    {
        TLoginFacts facts;
        const char *says;
    } cases[] = {
        { { "NOBODY", "DEMO", "DEMO" }, "用户[NOBODY]不存在" },
        { { "DS", "ACME", "DEMO" }, "公司[ACME]" },
        { { "DS", "DEMO", "NOSUCHDB" }, "NOSUCHDB" },
        { { "", "DEMO", "DEMO" }, "请输入" },
    };
    for (const auto &c : cases) {
        errors.clear();
        EXPECT_FALSE(window->Login(c.facts));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.says))) << errors[0].toStdString();
    }
    // A right login after wrong ones still works.
    EXPECT_TRUE(window->Login({ "DS", "DEMO", "DEMO" })) << errors.join(u'\n').toStdString();
}

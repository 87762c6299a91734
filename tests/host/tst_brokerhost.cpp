/*
 * Tests that brokers.ShowMsg, with a THaldenManager as host object, shows coded messages as modal
 * dialogs with the host's message text and maps the button pressed to a result. clickWhenShown
 * queues a timer that records the dialog's label text and clicks the named button, so each test
 * arms it before the ShowMsg that opens the dialog. To switch to the English text, a test sets
 * both the installation's code pages and context->UICodePage.
 */
#include "hostenv.h"
#include "manager.h"
#include "platform/core/exception.h"
#include "root/brokers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace halden;
using plat::OleVariant;

namespace {

// Clicks the button with that caption on the next modal dialog; answers the
// message text it showed.
void clickWhenShown(QString &text, const QString &caption)
{
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop ShowMsg
    // enters, so the dialog already exists.
    QTimer::singleShot(0, [&text, caption] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowModality() != Qt::ApplicationModal)
                continue;
            // The last non-empty label wins. text is captured by reference, so it must outlive the
            // dialog.
            for (QLabel *label : w->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    text = label->text();
            for (QAbstractButton *button : w->findChildren<QAbstractButton *>())
                if (button->text() == caption) {
                    button->click();
                    return;
                }
            // A modal window without the caption is closed, so the test does not hang on it.
            w->close();
        }
    });
}

struct BrokerOverHost : ::testing::Test
{
    void SetUp() override
    {
        context = std::make_shared<THostContext>();
        brokers.HostObject = OleVariant(std::make_shared<THaldenManager>(context));
    }

    zt::HostEnv env;
    std::shared_ptr<THostContext> context;
    zami::TBrokers brokers { nullptr };
};

} // namespace

TEST_F(BrokerOverHost, CodedMessagesShowTheHostsTable)
{
    QString text;
    clickWhenShown(text, QStringLiteral("确定"));
    EXPECT_EQ(brokers.ShowMsg(QStringLiteral("E"), QStringLiteral("000002"), { "MA001" }),
              plat::mrOk);
    EXPECT_EQ(text, QStringLiteral("MA001已经存在! "));

    clickWhenShown(text, QStringLiteral("否(&N)"));
    EXPECT_EQ(brokers.ShowMsg(QStringLiteral("T"), QStringLiteral("000003"), { "品名" }),
              plat::mrNo);
    EXPECT_EQ(text, QStringLiteral("品名不能为空! \r\n是否继续?"));

    clickWhenShown(text, QStringLiteral("取消"));
    // Pressing this button ends in plat::EAbort rather than in a result code.
    EXPECT_THROW(brokers.ShowMsg(QStringLiteral("W"), QStringLiteral("000005"), { "A01" }),
                 plat::EAbort);
    EXPECT_EQ(text, QStringLiteral("A01已经存在,是否继续? "));
}

TEST_F(BrokerOverHost, EnglishInterfaceShowsTheEnglishText)
{
    env.setCodePages(QStringLiteral("437"), QStringLiteral("936"));
    context->UICodePage = QStringLiteral("437");
    QString text;
    clickWhenShown(text, QStringLiteral("OK"));
    EXPECT_EQ(brokers.ShowMsg(QStringLiteral("E"), QStringLiteral("000038")), plat::mrOk);
    EXPECT_EQ(text, QStringLiteral("The program's start parameters are incomplete! "));
}

/*
 * Tests the progress window. The checks cover its designed size, label and initial hidden state. A
 * start without a range shows only the text and hides the gauge. A start with a range runs the
 * gauge from the minimum, one unit per step, and stops it at the maximum. Each test gets a new
 * window from the fixture, created without an owner and deleted by the unique_ptr.
 */
#include "platform/widgets/extctrls.h"
#include "platform/widgets/stdcontrols.h"
#include "single/showstatuscf.h"
#include "testenv.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace zami;

namespace {

class ShowStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        status.reset(plat::Create<TfrmShowStatus>(nullptr));
        // Later checks dereference Gauge and Label1, so a missing one stops the test here.
        ASSERT_NE(status->Gauge, nullptr);
        ASSERT_NE(status->Label1, nullptr);
    }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
    std::unique_ptr<TfrmShowStatus> status;
};

} // namespace

TEST_F(ShowStatusTest, TheDesignedWindowIsThere)
{
    EXPECT_EQ(status->Caption(), QStringLiteral("Status"));
    EXPECT_EQ(status->ClientWidth(), 501);
    EXPECT_EQ(status->ClientHeight(), 65);
    EXPECT_EQ(status->Label1->Caption(), QStringLiteral("处理进度"));
    EXPECT_EQ(status->Gauge->Width(), 460);
    EXPECT_EQ(status->Gauge->Progress(), 0);
    EXPECT_FALSE(status->widget()->isVisible()) << "shown only by StartProgress";
}

TEST_F(ShowStatusTest, NoRangeShowsOnlyTheText)
{
    status->StartProgress(QStringLiteral("正在导出"), 0, 0);
    EXPECT_TRUE(status->widget()->isVisible());
    EXPECT_EQ(status->Caption(), QStringLiteral("正在导出"));
    EXPECT_EQ(status->Label1->Caption(), QStringLiteral("正在导出"));
    EXPECT_FALSE(status->Gauge->Visible());
    status->EndProgress();
    EXPECT_FALSE(status->widget()->isVisible());
}

TEST_F(ShowStatusTest, TheGaugeRunsFromMinToMaxAndStopsFull)
{
    const struct
    {
        // Example: 5..7 stepped 9 times starts at 5 and ends at 7, not 14, while 0..3 stepped
        // twice stops at 2.
        int min, max, steps, expected;
    } cases[] = {
        { 0, 3, 2, 2 },
        { 0, 3, 5, 3 },
        { 5, 7, 9, 7 },
        { 0, 1, 1, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " x" << c.steps);
        // One window is restarted for every case, so each start has to reset the gauge's range and
        // progress.
        status->StartProgress(QStringLiteral("导出"), c.min, c.max);
        ASSERT_TRUE(status->Gauge->Visible());
        EXPECT_EQ(status->Gauge->MinValue(), c.min);
        EXPECT_EQ(status->Gauge->MaxValue(), c.max);
        EXPECT_EQ(status->Gauge->Progress(), c.min);
        for (int i = 0; i < c.steps; ++i)
            status->StepProgress();
        EXPECT_EQ(status->Gauge->Progress(), c.expected);
    }
    // After a run, a text-only start hides the gauge again.
    status->StartProgress(QStringLiteral("完成"), 0, 0);
    EXPECT_FALSE(status->Gauge->Visible());
}

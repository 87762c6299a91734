#include "root/rights.h"

#include <gtest/gtest.h>

using namespace zami;

namespace {

std::vector<int> elements(const TDetailRights &rights)
{
    std::vector<int> list;
    for (int element = 0; element < 64; ++element) {
        if (rights.test(size_t(element)))
            list.push_back(element);
    }
    return list;
}

std::vector<int> range(int first, int last, std::vector<int> more = {})
{
    std::vector<int> list;
    for (int element = first; element <= last; ++element)
        list.push_back(element);
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

} // namespace

TEST(DetailRights, AWindowStartsWithTheCreationElements)
{
    EXPECT_EQ(elements(InitialDetailRights()), range(0, 14, range(22, 59)));
}

TEST(DetailRights, PowerDataGrantsItsElements)
{
    const struct
    {
        const char *powerData;
        std::vector<int> granted;
    } cases[] = {
        // Item 3 by its characters; items 4 and 5 missing.
        { ",Y,,XYYNNYYRYNNN", range(0, 14, { 30, 32, 35, 36, 37, 38, 39, 42 }) },
        // Lower-case letters in item 3 grant nothing; items 1 and 2 take both cases.
        { ",y,y,xyyyyyyyyyyy", range(0, 14, { 30, 31, 37 }) },
        { ",Y,Y,YYYYYYYYYYYY",
          range(0, 14, { 30, 31, 32, 33, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45 }) },
        // Only three items: 0..14, 37 and items 1 and 2.
        { "N,Y,Y", range(0, 14, { 30, 31, 37 }) },
        { "x", range(0, 14, { 37 }) },
        // R in characters 7 and 8: the read-only lookup flags.
        { ",,,NNNNNNRR", range(0, 14, { 34, 35, 37 }) },
        // Items 4 and 5: another user of the group, of another group.
        { ",,,,YYYYYYY,YYYYYYY", range(0, 14, range(37, 37, range(46, 59))) },
        { ",,,,YNYNNNYN,NYNNNNNY", range(0, 14, { 37, 46, 48, 52, 54 }) },
        // Anything else in items 1 and 2 grants nothing; a long item 3 is read to character 12.
        { ",YES,Yy,NYNNNNNNNNNNYYY", range(0, 14, { 37, 38 }) },
        // No POWER_DATA: the pages, and nothing from 30 on.
        { "", range(15, 29) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.powerData);
        EXPECT_EQ(elements(DetailRightsOfPowerData(QString::fromUtf8(c.powerData))), c.granted);
    }
}

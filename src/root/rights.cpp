/*
 * Turns the server's POWER_DATA text into the window's detail-rights bit set. On the window's side
 * it loads the date settings, connects the data module, and stores the rights and the SQL dialect
 * the server reports. LoadRights needs Brokers set: it reads the system values, hands Brokers to
 * the data module before connecting, and only after a successful connection reads USER_GROUP,
 * POWER_DATA, GROUP_LIST and EX_POWER into BuildRights.
 */
#include "root/rights.h"

#include "platform/core/exception.h"
#include "platform/remote/automation.h"
#include "root/radicalcd.h"
#include "root/radicalcf.h"

namespace zami {

namespace {

TDetailRights range(int first, int last)
{
    TDetailRights rights;
    // Both ends are included, so range(22, 59) sets 38 elements.
    for (int element = first; element <= last; ++element)
        rights.set(size_t(element));
    return rights;
}

// Character `position` (from 1) of an item is exactly `letter`.
bool charIs(const QString &item, int position, QChar letter)
{
    // A position past the end of the item is false rather than an out-of-range access, and so is
    // every position of an empty item.
    return item.size() >= position && item.at(position - 1) == letter;
}

bool isYes(const QString &item)
{
    // Only the bare letter counts: " Y" or "Yes" grants nothing.
    return item == u"Y" || item == u"y";
}

} // namespace

TDetailRights InitialDetailRights()
{
    return range(0, 14) | range(22, 59);
}

TDetailRights DetailRightsOfPowerData(const QString &powerData)
{
    if (powerData.isEmpty())
        return range(15, 29);
    const QStringList items = powerData.split(u',');
    // QStringList::value answers an empty string past the end, so a short text such as "X,Y"
    // leaves items 2 to 5 empty and their rights unset.
    const auto item = [&items](int index) { return items.value(index); };

    TDetailRights rights = range(0, 14);
    rights.set(30, isYes(item(1)));
    rights.set(31, isYes(item(2)));
    rights.set(37);

    const QString own = item(3);
    rights.set(32, charIs(own, 7, u'Y'));
    rights.set(33, charIs(own, 8, u'Y'));
    rights.set(34, charIs(own, 7, u'R'));
    rights.set(35, charIs(own, 8, u'R'));
    rights.set(36, charIs(own, 9, u'Y'));
    // Positions 2..6 map to 38..42, so position 2 gives 38; in the next loop positions 10..12 map
    // to 43..45, so position 10 gives 43.
    for (int position = 2; position <= 6; ++position)
        rights.set(size_t(36 + position), charIs(own, position, u'Y'));
    for (int position = 10; position <= 12; ++position)
        rights.set(size_t(33 + position), charIs(own, position, u'Y'));

    const QString sameGroup = item(4);
    const QString otherGroup = item(5);
    for (int position = 1; position <= 7; ++position) {
        rights.set(size_t(45 + position), charIs(sameGroup, position, u'Y'));
        rights.set(size_t(52 + position), charIs(otherGroup, position, u'Y'));
    }
    return rights;
}

} // namespace zami

// The window's side: the date settings, the data module's login, the rights
// of the server's answer and its SQL dialect.
namespace zami {

void TfrmRadical::LoadRights()
{
    QString text;
    Brokers->GetSystemValue(QStringLiteral("SYS001"), text);
    bool number = false;
    const int style = text.trimmed().toInt(&number);
    // A setting that is not a whole number, a blank one included, falls back to style 1, while " 2
    // " gives 2.
    DateStyle = number ? style : 1;
    Brokers->GetSystemValue(QStringLiteral("SYS002"), DateSeparator);
    if (!DataModule)
        return;
    // The data module connects through the window's broker, so the broker is handed over before
    // ConnectServer.
    DataModule->Brokers = Brokers;
    bool connected = false;
    try {
        connected = DataModule->ConnectServer();
    } catch (const plat::EAbort &) {
        // An abort passes through as it is and is not turned into message 000039.
        throw;
    } catch (const std::exception &error) {
        // An unreachable server is no reason to leave the host with a
        // half-started window: the user hears why and the window goes.
        failStart(QStringLiteral("000039"), { plat::exceptionMessage(error) });
        return;
    }
    if (!connected) {
        failStart(QStringLiteral("000040"), { DataModule->LoginRefusal });
        return;
    }
    Brokers->UserGroup = Brokers->ServerValue(QStringLiteral("USER_GROUP"));
    BuildRights(Brokers->ServerValue(QStringLiteral("POWER_DATA")),
                Brokers->ServerValue(QStringLiteral("GROUP_LIST")),
                Brokers->ServerValue(QStringLiteral("EX_POWER")));
    DataModule->DateStyle = DateStyle;
    DataModule->DateSeparator = DateSeparator;
    if (DataModule->AppServer.isObject()) {
        QList<plat::OleVariant> args { QStringLiteral("SQLTYPE") };
        // SqlType keeps its earlier value when AppServer is not an object.
        SqlType = DataModule->AppServer.toObject()->invoke(QStringLiteral("WhatIs"), args).toInt();
    }
}

void TfrmRadical::BuildRights(const QString &PowerData, const QString &GroupListText,
                              const QString &ExPower)
{
    GroupList = GroupListText;
    ComponentRights = ExPower;
    DetailRights = DetailRightsOfPowerData(PowerData);
    if (PowerData.isEmpty())
        Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000004"));
}

} // namespace zami

#include "platform/remote/automation.h"
#include "root/brokers.h"
#include "root/kvform.h"

namespace zami {

using plat::OleVariant;

// The calculator belongs to release 9 only; release 7 links without it.
void TBrokers::GetCalcValue(const QString &expression, QString &value)
{
    value.clear();
    if (!LookupObject.isObject())
        return;
    try {
        QList<OleVariant> args { expression, OleVariant(qint64(windowHandle())) };
        value = LookupObject.toObject()->invoke(QStringLiteral("GetCalcValue"), args).toString();
    } catch (const std::exception &) {
        // A lookup server from before the calculator lacks the member.
        const QString text = QStringLiteral("请更新PellorC.dll");
        ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
                { m_window ? m_window->KvConverter->ConvertUIText(text) : text });
        value.clear();
    }
}

} // namespace zami

/*
 * Sends user messages to one handler kept in a function-local static and swapped by
 * SetShowMessageHandler; when none is installed, the text goes to standard error and to the alert
 * log.
 */
#include "kernel/messages.h"

#include "kernel/alertlog.h"

#include <cstdio>

namespace zami {

namespace {
MessageHandler &handler()
{
    static MessageHandler h;
    return h;
}
} // namespace

void ShowMessage(const QString &text)
{
    if (const auto &h = handler()) {
        h(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    WriteAlertLog(QStringLiteral("messages"), text, QStringLiteral("D"));
}

MessageHandler SetShowMessageHandler(MessageHandler h)
{
    return std::exchange(handler(), std::move(h));
}

} // namespace zami

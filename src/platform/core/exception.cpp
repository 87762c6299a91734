/*
 * Builds exception messages. Each framework exception keeps its text and a UTF-8 copy that backs
 * what().
 */
#include "platform/core/exception.h"

namespace plat {

QString exceptionMessage(const std::exception &error)
{
    // Our exceptions give their QString directly; for other exceptions, what() is read as local
    // 8-bit text.
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return QString::fromLocal8Bit(error.what());
}

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{ }

EAbort::EAbort()
    : Exception(QStringLiteral("Operation aborted"))
{ }

EInOutError::EInOutError(QString message, int errorCode)
    : Exception(std::move(message))
    , m_errorCode(errorCode)
{ }

EOSError::EOSError(QString message, int errorCode)
    : Exception(std::move(message))
    , m_errorCode(errorCode)
{ }

static QString joinMessages(const QList<EDBEngineError::Entry> &errors)
{
    QStringList texts;
    for (const auto &e : errors)
        texts << e.message;
    return texts.join(QLatin1Char('\n'));
}

EDBEngineError::EDBEngineError(QList<Entry> errors)
    : Exception(joinMessages(errors))
    , m_errors(std::move(errors))
{ }

} // namespace plat

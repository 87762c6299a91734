#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>

namespace plat {

//! Base of every exception the framework raises on purpose: a message text
//! for the user or the log, and a class name for error reports.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString &message() const { return m_message; }
    //! The class name error reports print ("Exception is %s").
    virtual const char *className() const { return "Exception"; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

//! The text of any exception: the message of ours, what() of others.
QString exceptionMessage(const std::exception &error);

//! Ends an operation without showing anything: a message was shown already.
class EAbort : public Exception
{
public:
    EAbort();
    const char *className() const override { return "EAbort"; }
};

//! A text that does not convert to the wanted type.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EConvertError"; }
};

//! A file that cannot be opened, read or written.
class EInOutError : public Exception
{
public:
    EInOutError(QString message, int errorCode);
    int errorCode() const { return m_errorCode; }
    const char *className() const override { return "EInOutError"; }

private:
    int m_errorCode;
};

//! An operating-system call that failed, with its error number.
class EOSError : public Exception
{
public:
    EOSError(QString message, int errorCode);
    int errorCode() const { return m_errorCode; }
    const char *className() const override { return "EWin32Error"; }

private:
    int m_errorCode;
};

//! A database engine failure holding one or more engine errors.
class EDBEngineError : public Exception
{
public:
    struct Entry
    {
        int code = 0;
        QString message;
    };
    explicit EDBEngineError(QList<Entry> errors);
    const QList<Entry> &errors() const { return m_errors; }
    const char *className() const override { return "EDBEngineError"; }

private:
    QList<Entry> m_errors;
};

} // namespace plat

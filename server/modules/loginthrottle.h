#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

namespace zami::server {

//! Slows down password guessing: after each failed attempt under a key
//! (database, user and client address) the next attempt waits a delay that
//! doubles per failure up to a bound, attempts made meanwhile queue behind
//! it, and one that would wait longer than the bound is refused at once.
//! A success, or a quiet spell, forgets the key.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::milliseconds;

    explicit LoginThrottle(Ms firstDelay = Ms(250), Ms maxWait = Ms(8000),
                           Ms forgetAfter = Ms(15 * 60 * 1000));

    //! The wait before an attempt under `key` may check its password, its
    //! turn reserved; nullopt when it would have to wait beyond the bound.
    std::optional<Ms> admit(const QString &key, Clock::time_point now = Clock::now());
    void failed(const QString &key, Clock::time_point now = Clock::now());
    void succeeded(const QString &key);
    //! Keys tracked now.
    qsizetype size() const;

    //! The throttle every module of this process shares.
    static LoginThrottle &shared();

private:
    struct Entry
    {
        int failures = 0;
        Clock::time_point notBefore;
    };
    Ms delayAfter(int failures) const;
    void forgetOld(Clock::time_point now);

    const Ms m_firstDelay, m_maxWait, m_forgetAfter;
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace zami::server

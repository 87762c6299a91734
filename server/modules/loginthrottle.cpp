/*
 * Delays repeated failed logins per key. failed() counts failures and moves notBefore forward by a
 * doubling delay. admit() returns the wait before an attempt, or nullopt if it would exceed
 * maxWait, and books the next slot so concurrent attempts queue. succeeded() drops the key. One
 * mutex guards the map.
 */
#include "loginthrottle.h"

namespace zami::server {

namespace {
// Keys a flood of made-up user names can create before old ones are dropped.
constexpr qsizetype MaxKeys = 10000;
} // namespace

LoginThrottle::LoginThrottle(Ms firstDelay, Ms maxWait, Ms forgetAfter)
    : m_firstDelay(firstDelay)
    , m_maxWait(maxWait)
    , m_forgetAfter(forgetAfter)
{ }

// With firstDelay 1s and maxWait 30s, failures 1, 3 and 6 give 1s, 4s and 30s; for 6 the doubling
// reaches 32s and is capped.
LoginThrottle::Ms LoginThrottle::delayAfter(int failures) const
{
    Ms delay = m_firstDelay;
    for (int i = 1; i < failures && delay < m_maxWait; ++i)
        delay *= 2;
    return std::min(delay, m_maxWait);
}

std::optional<LoginThrottle::Ms> LoginThrottle::admit(const QString &key, Clock::time_point now)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return Ms(0);
    if (now - it->notBefore > m_forgetAfter) {
        m_entries.erase(it);
        return Ms(0);
    }
    const Clock::time_point turn = std::max(now, it->notBefore);
    const Ms wait = std::chrono::duration_cast<Ms>(turn - now);
    if (wait > m_maxWait)
        return std::nullopt;
    // The next attempt queues behind this one.
    it->notBefore = turn + delayAfter(it->failures);
    return wait;
}

void LoginThrottle::failed(const QString &key, Clock::time_point now)
{
    QMutexLocker lock(&m_mutex);
    // Pruning runs only when a new key would go past the cap.
    if (m_entries.size() >= MaxKeys && !m_entries.contains(key))
        forgetOld(now);
    Entry &e = m_entries[key];
    ++e.failures;
    e.notBefore = std::max(e.notBefore, now + delayAfter(e.failures));
}

void LoginThrottle::succeeded(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_entries.remove(key);
}

qsizetype LoginThrottle::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.size();
}

void LoginThrottle::forgetOld(Clock::time_point now)
{
    // Drops entries whose waits have passed. If the map is still full, every entry is cleared.
    m_entries.removeIf([&](const auto &e) { return e.value().notBefore < now; });
    if (m_entries.size() >= MaxKeys)
        m_entries.clear();
}

LoginThrottle &LoginThrottle::shared()
{
    static LoginThrottle throttle;
    return throttle;
}

} // namespace zami::server

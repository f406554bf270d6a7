#include "ratelimiter.h"

RateLimiter::RateLimiter(int limit, qint64 windowMs, Clock clock)
    : m_limit(limit), m_windowMs(windowMs), m_clock(std::move(clock)) {}

void RateLimiter::prune(QVector<qint64> &events, qint64 now) const {
    qsizetype expired = 0;
    while (expired < events.size() && events[expired] <= now - m_windowMs)
        ++expired;
    events.remove(0, expired);
}

void RateLimiter::pruneAll(qint64 now) {
    // Keys of an attacker that cycles through names would otherwise pile up for ever.
    if (now - m_lastSweep < m_windowMs)
        return;
    m_lastSweep = now;
    for (auto it = m_events.begin(); it != m_events.end();) {
        prune(it.value(), now);
        it = it.value().isEmpty() ? m_events.erase(it) : std::next(it);
    }
}

bool RateLimiter::allowed(const QString &key, int pending) {
    if (m_limit <= 0)
        return true;
    const qint64 now = m_clock();
    pruneAll(now);
    auto it = m_events.find(key);
    if (it == m_events.end())
        return pending < m_limit;
    prune(it.value(), now);
    return it.value().size() + pending < m_limit;
}

void RateLimiter::record(const QString &key) {
    if (m_limit <= 0)
        return;
    const qint64 now = m_clock();
    QVector<qint64> &events = m_events[key];
    prune(events, now);
    events.append(now);
    // Only the last `limit` events matter.
    if (events.size() > m_limit)
        events.remove(0, events.size() - m_limit);
}

void RateLimiter::clear(const QString &key) {
    m_events.remove(key);
}

#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <functional>

// Counts events per key within a sliding window: once `limit` events of a key fall within the
// last `windowMs`, the key is refused until the oldest of them leaves the window.
// One thread only (the server's).
class RateLimiter {
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    RateLimiter(int limit, qint64 windowMs, Clock clock);

    // False when the key has reached its limit. `pending` events (attempts still being checked)
    // count as well, so that a burst of parallel attempts cannot slip past the limit.
    bool allowed(const QString &key, int pending = 0);
    void record(const QString &key);
    void clear(const QString &key);

    int limit() const { return m_limit; }

private:
    void prune(QVector<qint64> &events, qint64 now) const;
    void pruneAll(qint64 now);

    int m_limit;
    qint64 m_windowMs;
    Clock m_clock;
    QHash<QString, QVector<qint64>> m_events;
    qint64 m_lastSweep = 0;
};

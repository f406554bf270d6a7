#pragma once

#include <QString>

#include <optional>
#include <utility>

// The reason an operation failed, in words for the user. `return Failure{reason};` gives a
// failed Result of any kind.
struct Failure {
    QString error;
};

// What an operation that can fail gave: its value, or the reason it has none.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.error)) {}

    bool ok() const { return m_value.has_value(); }
    // Only when ok().
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    // Empty when ok().
    const QString &error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

// An operation that gives nothing but success or the reason it failed. `return {};` is success.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_ok(false), m_error(std::move(failure.error)) {}

    bool ok() const { return m_ok; }
    // Empty when ok().
    const QString &error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};

using Status = Result<void>;

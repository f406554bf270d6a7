#pragma once

#include <QString>

#include <optional>
#include <utility>

// What kind of failure it was, for callers that act differently on some of them; the words for
// the user are in the error text either way. Most failures are just Failed; add a kind only when
// a caller acts on it.
enum class FailureKind {
    Failed,   // anything not named below
    NotFound, // the file or thing asked for is not there
    TooLarge, // it is there but beyond what the program takes (a file past the size limit, a full list)
    Invalid,  // the input is not what it must be (an empty statement, one with a line break)
};

// The reason an operation failed, in words for the user, and its kind. `return Failure{reason};`
// gives a failed Result of any kind; `Failure{reason, FailureKind::NotFound}` names the kind.
struct Failure {
    QString error;
    FailureKind kind = FailureKind::Failed;
};

// What an operation that can fail gave: its value, or the reason it has none.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return m_value.has_value(); }
    // Only when ok().
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    // Empty when ok().
    const QString &error() const { return m_failure.error; }
    // Failed when ok(); only meaningful when not.
    FailureKind kind() const { return m_failure.kind; }
    // The failure as it is, to pass on as the failure of another Result; only when not ok().
    const Failure &failure() const { return m_failure; }

private:
    std::optional<T> m_value;
    Failure m_failure;
};

// An operation that gives nothing but success or the reason it failed. `return {};` is success.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_ok(false), m_failure(std::move(failure)) {}

    bool ok() const { return m_ok; }
    // Empty when ok().
    const QString &error() const { return m_failure.error; }
    // Failed when ok(); only meaningful when not.
    FailureKind kind() const { return m_failure.kind; }
    // The failure as it is, to pass on as the failure of another Result; only when not ok().
    const Failure &failure() const { return m_failure; }

private:
    bool m_ok = true;
    Failure m_failure;
};

using Status = Result<void>;

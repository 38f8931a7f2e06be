#pragma once

#include <QMutex>
#include <QMutexLocker>

// A value shared between threads, read and written whole under its own lock. Reads and writes
// look like plain assignment: `field = value;` and `T copy = field;`.
template <typename T>
class EkGuarded
{
public:
    EkGuarded() = default;
    explicit EkGuarded(const T &value) : m_value(value) {}
    EkGuarded(const EkGuarded &) = delete;
    EkGuarded &operator=(const EkGuarded &) = delete;

    EkGuarded &operator=(const T &value)
    {
        set(value);
        return *this;
    }
    operator T() const { return get(); }

    T get() const
    {
        QMutexLocker locker(&m_mutex);
        return m_value;
    }
    void set(const T &value)
    {
        QMutexLocker locker(&m_mutex);
        m_value = value;
    }
    // Changes the value in place under the lock.
    template <typename Change>
    void update(Change change)
    {
        QMutexLocker locker(&m_mutex);
        change(m_value);
    }

private:
    mutable QMutex m_mutex;
    T m_value{};
};

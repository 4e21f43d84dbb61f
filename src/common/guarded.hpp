#pragma once

#include <mutex>
#include <utility>

namespace nestlane {

// A record behind its own mutex. The only way to reach the record is through a Locked handle,
// so code cannot forget the lock; keeping each handle's scope short keeps the rule that no path
// holds two records' locks at once easy to see.
template <typename T>
class Guarded {
public:
    class Locked {
    public:
        T* operator->() { return m_value; }
        T& operator*() { return *m_value; }

    private:
        friend class Guarded;
        Locked(std::mutex& mutex, T& value)
            : m_lock(mutex)
            , m_value(&value)
        {
        }
        std::unique_lock<std::mutex> m_lock;
        T* m_value;
    };

    template <typename... Args>
    explicit Guarded(Args&&... args)
        : m_value(std::forward<Args>(args)...)
    {
    }

    Locked lock() { return Locked(m_mutex, m_value); }

private:
    std::mutex m_mutex;
    T m_value;
};

} // namespace nestlane

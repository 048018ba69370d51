#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

// The names of the Controller's signals as they were emitted, from any thread.
class SignalLog {
public:
    void Add(const QString& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        names.append(name);
    }
    QStringList Names() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return names;
    }
    int Count(const QString& name) const { return Names().count(name); }

private:
    mutable std::mutex lock;
    QStringList names;
};

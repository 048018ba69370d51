#pragma once

#include <QByteArray>

#include <initializer_list>
#include <vector>

// Environment variables as they were when this was made; Restore() puts each back, or
// removes it where it was not set.
class SavedEnvironment {
public:
    SavedEnvironment(std::initializer_list<const char*> names);

    void Restore() const;

private:
    struct Variable {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Variable> m_variables;
};

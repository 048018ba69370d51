#include "support/SavedEnvironment.h"

#include <QtGlobal>

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        m_variables.push_back({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
}

void SavedEnvironment::Restore() const
{
    for (const Variable& variable : m_variables) {
        if (variable.set)
            qputenv(variable.name, variable.value);
        else
            qunsetenv(variable.name);
    }
}

#pragma once

#include "datastructs/UserField.h"

#include <QList>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Workflows {

// The user fields of one workflow run: the configured ones with their values per
// device, and the ones workflow items create. The root workflow makes it; its copies
// and sub-workflows share it. An empty key is the computer level, any other key a
// device's identifier.
class CustomFieldStore {
public:
    using Field = Common::DataStructs::UserField;
    using Fields = std::vector<Field>;

    // Back to the configuration alone: every field that workflows created is dropped.
    void LoadConfiguredFields(const Fields& globalFields, const Fields& perDeviceFields);
    // False when a configured field of that name has other properties.
    bool AddField(const Field& field, const std::string& key);
    // False when the name is configured as a choice list.
    bool SetValue(const std::string& name, const std::string& value, const std::string& key);
    std::string GetValue(const std::string& name, const std::string& key) const;
    // Sorted by Index, one field per Index (the first collected keeps it).
    Fields GetAllFields(const std::string& key) const;
    Fields GetConfiguredFields(const std::string& key) const;
    // Edited fields are matched by Index, not by name.
    void ApplyEditedFields(const Fields& fields, const std::string& key);
    // Files the edited fields and returns the configured fields of that level.
    Fields ApplyEditedFieldsAndList(const Fields& fields, const std::string& key);
    QList<int> GetUsedIndices() const;

private:
    using FieldMap = std::map<std::string, Field>;

    // Stores the value in the configuration when the name is configured there; found
    // tells whether it was. False on a conflict of properties.
    bool MatchConfigured(const Field& field, const std::string& key, bool& found);
    void ApplyEdited(const Fields& fields, const std::string& key);
    Fields ListConfigured(const std::string& key) const;
    // The smallest free index from 1 to 999; 1000 with a warning when none is left.
    int NextAvailableIndex() const;

    // Guards both maps.
    mutable std::mutex m_lock;
    std::map<std::string, FieldMap> m_configured;
    std::map<std::string, FieldMap> m_workflow;
};

} // namespace Workflows

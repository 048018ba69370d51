#include "Workflow/CustomFieldStore.h"

#include <QLoggingCategory>

#include <algorithm>
#include <set>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

const std::string computerLevel;

bool SameProperties(const CustomFieldStore::Field& a, const CustomFieldStore::Field& b)
{
    if (a.IsTextField != b.IsTextField)
        return false;
    if (!a.IsTextField)
        return a.IsMultiSelect == b.IsMultiSelect && a.PromptOptions == b.PromptOptions;
    return true;
}

} // namespace

void CustomFieldStore::LoadConfiguredFields(const Fields& globalFields, const Fields& perDeviceFields)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_configured.clear();
    m_workflow.clear();
    FieldMap& definitions = m_configured[computerLevel];
    for (Field field : globalFields) {
        field.PerDevice = false;
        definitions[field.Name] = field;
    }
    for (Field field : perDeviceFields) {
        field.PerDevice = true;
        definitions[field.Name] = field;
    }
}

bool CustomFieldStore::MatchConfigured(const Field& field, const std::string& key, bool& found)
{
    found = false;
    const auto level = m_configured.find(computerLevel);
    if (level == m_configured.end())
        return true;
    const auto definition = level->second.find(field.Name);
    if (definition == level->second.end())
        return true;
    if (!SameProperties(field, definition->second))
        return false;
    if (definition->second.PerDevice && !key.empty()) {
        Field copy = definition->second;
        copy.Value = field.Value;
        m_configured[key][field.Name] = copy;
    } else {
        definition->second.Value = field.Value;
    }
    found = true;
    return true;
}

bool CustomFieldStore::AddField(const Field& field, const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    bool found = false;
    if (!MatchConfigured(field, key, found))
        return false;
    if (!found)
        m_workflow[key][field.Name] = field;
    return true;
}

bool CustomFieldStore::SetValue(const std::string& name, const std::string& value, const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto level = m_workflow.find(key);
    if (level != m_workflow.end()) {
        const auto entry = level->second.find(name);
        if (entry != level->second.end()) {
            entry->second.Value = value;
            return true;
        }
    }
    Field field;
    field.Name = name;
    field.Value = value;
    bool found = false;
    if (!MatchConfigured(field, key, found))
        return false;
    if (found)
        return true;
    field.Index = NextAvailableIndex();
    m_workflow[key][name] = field;
    return true;
}

std::string CustomFieldStore::GetValue(const std::string& name, const std::string& key) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto lookUp
        = [&name](const std::map<std::string, FieldMap>& maps, const std::string& level, const Field*& found) {
              const auto fields = maps.find(level);
              if (fields == maps.end())
                  return false;
              const auto entry = fields->second.find(name);
              if (entry == fields->second.end())
                  return false;
              found = &entry->second;
              return true;
          };
    const Field* found = nullptr;
    const bool configured = lookUp(m_configured, computerLevel, found);
    const Field* definition = configured ? found : nullptr;
    if (!key.empty()) {
        if (lookUp(m_workflow, key, found) || lookUp(m_configured, key, found))
            return found->Value;
        if (definition && definition->PerDevice)
            return definition->Value;
    }
    if (lookUp(m_workflow, computerLevel, found))
        return found->Value;
    if (definition && !definition->PerDevice)
        return definition->Value;
    return {};
}

CustomFieldStore::Fields CustomFieldStore::GetAllFields(const std::string& key) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    Fields fields;
    const auto collect
        = [&fields](const std::map<std::string, FieldMap>& maps, const std::string& level, bool globalOnly) {
              const auto found = maps.find(level);
              if (found == maps.end())
                  return;
              for (const auto& [name, field] : found->second)
                  if (!globalOnly || !field.PerDevice)
                      fields.push_back(field);
          };
    collect(m_configured, computerLevel, true);
    if (!key.empty())
        collect(m_configured, key, false);
    collect(m_workflow, computerLevel, false);
    if (!key.empty())
        collect(m_workflow, key, false);
    // Stable, so of several fields with one index the first collected stays.
    std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) {
        return a.Index < b.Index;
    });
    fields.erase(std::unique(fields.begin(), fields.end(),
                             [](const Field& a, const Field& b) {
                                 return a.Index == b.Index;
                             }),
                 fields.end());
    return fields;
}

CustomFieldStore::Fields CustomFieldStore::GetConfiguredFields(const std::string& key) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    Fields fields;
    const auto found = m_configured.find(key);
    if (found != m_configured.end())
        for (const auto& [name, field] : found->second)
            fields.push_back(field);
    return fields;
}

void CustomFieldStore::ApplyEdited(const Fields& fields, const std::string& key)
{
    for (const Field& field : fields) {
        const std::string configuredKey = field.PerDevice ? key : computerLevel;
        if (!(field.PerDevice && key.empty())) {
            FieldMap& configured = m_configured[configuredKey];
            const auto same = std::find_if(configured.begin(), configured.end(), [&field](const auto& entry) {
                return entry.second.Index == field.Index;
            });
            if (same != configured.end()) {
                same->second.Value = field.Value;
                same->second.EntityId = field.EntityId;
                continue;
            }
            if (field.PerDevice && !key.empty()) {
                const FieldMap& definitions = m_configured[computerLevel];
                const bool defined = std::any_of(definitions.begin(), definitions.end(), [&field](const auto& entry) {
                    return entry.second.PerDevice && entry.second.Index == field.Index;
                });
                if (defined) {
                    m_configured[key][field.Name] = field;
                    continue;
                }
            }
        }
        FieldMap& created = m_workflow[key];
        const auto same = std::find_if(created.begin(), created.end(), [&field](const auto& entry) {
            return entry.second.Index == field.Index;
        });
        if (same != created.end())
            same->second.Value = field.Value;
        else
            created[field.Name] = field;
    }
}

void CustomFieldStore::ApplyEditedFields(const Fields& fields, const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ApplyEdited(fields, key);
}

CustomFieldStore::Fields CustomFieldStore::ListConfigured(const std::string& key) const
{
    Fields fields;
    const auto definitions = m_configured.find(computerLevel);
    if (definitions != m_configured.end())
        for (const auto& [name, field] : definitions->second)
            if (!field.PerDevice)
                fields.push_back(field);
    if (!key.empty()) {
        const auto own = m_configured.find(key);
        if (own != m_configured.end())
            for (const auto& [name, field] : own->second)
                fields.push_back(field);
    }
    return fields;
}

CustomFieldStore::Fields CustomFieldStore::ApplyEditedFieldsAndList(const Fields& fields, const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ApplyEdited(fields, key);
    return ListConfigured(key);
}

QList<int> CustomFieldStore::GetUsedIndices() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    QList<int> indices;
    for (const auto* maps : { &m_configured, &m_workflow })
        for (const auto& [level, fields] : *maps)
            for (const auto& [name, field] : fields)
                indices.append(field.Index);
    return indices;
}

int CustomFieldStore::NextAvailableIndex() const
{
    std::set<int> used;
    for (const auto* maps : { &m_configured, &m_workflow })
        for (const auto& [level, fields] : *maps)
            for (const auto& [name, field] : fields)
                used.insert(field.Index);
    for (int index = 1; index <= 999; ++index)
        if (!used.count(index))
            return index;
    qCWarning(lcWorkflow) << "All custom field indices (1-999) are exhausted";
    return 1000;
}

} // namespace Workflows

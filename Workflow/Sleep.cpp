/*
 * Waits in the calling thread for a duration read once from the item, whose range check happens at
 * construction and not when the step runs.
 */
#include "Workflow/Sleep.h"

#include "common/Utils/JsonReader.h"

#include <QThread>

namespace Workflows {

constexpr std::int32_t MaxSleepMilliseconds = 2000000000;

Sleep::Sleep(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    m_duration = Common::Utils::JsonReader::GetInt(item, "sleepDuration");
    AddParameter("sleepDuration", std::to_string(m_duration));
    if (m_duration < 0 || m_duration > MaxSleepMilliseconds)
        SetError(tr("'sleepDuration' value is not within the valid range (0 - 2,000,000,000)."));
}

Sleep::Sleep(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool Sleep::Run()
{
    // The test also keeps a negative duration away from the unsigned cast, which would make it
    // huge.
    if (m_duration > 0)
        QThread::msleep(static_cast<unsigned long>(m_duration));
    SetStatus("success");
    return true;
}

} // namespace Workflows

/*
 * Waits until the average battery charge reaches a threshold or the time-out passes. The
 * constructor reads and range-checks both numbers. Run takes one reading and starts a clock only
 * if it has to wait; then it repeats a time check, a fresh reading and a pause. The clock factory
 * is shared by all instances and guarded by a mutex.
 */
#include "Workflow/ChargeBattery.h"

#include "Workflow/Unsupported.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/JsonReader.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

std::mutex clockLock;
std::function<ChargeBattery::Clock()> clockFactory;

// A replacement factory is called with the lock held, so it must not call SetClockFactory.
ChargeBattery::Clock MakeClock()
{
    {
        std::lock_guard<std::mutex> guard(clockLock);
        if (clockFactory)
            return clockFactory();
    }
    // Shared ownership keeps the timer alive after this function returns and lets copies of the
    // clock read the same start time.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return { [timer] {
                return timer->elapsed();
            },
             [] {
                 QThread::sleep(1);
             } };
}

// The average charge in percent, the remainder dropped; -1 without a battery.
std::int64_t AverageCharge()
{
    auto& inventory = Common::Hardware::HardwareInfo::Instance();
    // Refreshed at each call, because the loop in Run depends on new readings.
    inventory.RefreshBatteries();
    const auto batteries = inventory.GetHardware().Batteries;
    if (batteries.empty())
        return -1;
    std::uint64_t sum = 0;
    for (const auto& battery : batteries)
        sum += battery.Capacity;
    // Charges of 80 and 85 give 165 / 2 = 82, which does not yet meet a threshold of 83.
    return static_cast<std::int64_t>(sum / batteries.size());
}

} // namespace

void ChargeBattery::SetClockFactory(std::function<Clock()> factory)
{
    std::lock_guard<std::mutex> guard(clockLock);
    clockFactory = std::move(factory);
}

ChargeBattery::ChargeBattery(const rapidjson::Value& item, MainWorkflow* owner)
    : WorkflowItem(item, owner)
{
    namespace Json = Common::Utils::JsonReader;
    m_threshold = Json::GetInt(item, "chargeThreshold");
    // Recorded before the range check, so a refused value still appears among the parameters.
    AddParameter("chargeThreshold", std::to_string(m_threshold));
    if (m_threshold < 1 || m_threshold > 100)
        SetError(
            tr("'%1' is not within the valid range. (%2 - %3)").arg(QStringLiteral("chargeThreshold")).arg(1).arg(100));
    m_timeout = Json::GetInt(item, "chargeTimeoutInSeconds");
    AddParameter("chargeTimeoutInSeconds", std::to_string(m_timeout));
    if (m_timeout < 1 || m_timeout > 3600)
        SetError(tr("'%1' is not within the valid range. (%2 - %3)")
                     .arg(QStringLiteral("chargeTimeoutInSeconds"))
                     .arg(1)
                     .arg(3600));
}

ChargeBattery::ChargeBattery(MainWorkflow* owner)
    : WorkflowItem(owner)
{
}

std::shared_ptr<WorkflowItem> ChargeBattery::Clone(MainWorkflow* owner)
{
    qCDebug(lcWorkflow) << "The 'Charge Battery' workflow item is unsupported in a per-device setting and will be "
                           "skipped";
    auto copy = std::make_shared<Unsupported>(owner);
    copy->CopyFrom(*this);
    return copy;
}

bool ChargeBattery::Run()
{
    // A time-out message from an earlier run must not remain on a run that succeeds.
    m_errorMessage.clear();
    std::int64_t average = AverageCharge();
    bool success = true;
    // No battery at the first reading counts as success, whereas batteries that disappear during
    // the wait make the item fail.
    if (average < 0) {
        qCDebug(lcWorkflow) << "No batteries detected";
    } else if (average >= m_threshold) {
        qCDebug(lcWorkflow) << "Battery charge already at required threshold";
    } else {
        const Clock clock = MakeClock();
        while (true) {
            // Counts whole seconds: with a limit of 60, 59999 ms allows another reading and 60000
            // ms does not. The test comes before the reading, so a charge reached during the pause
            // that crosses the limit is still a time-out.
            if (clock.elapsedMilliseconds() / 1000 >= m_timeout) {
                m_errorMessage = tr("Charge battery operation has timed out.");
                qCDebug(lcWorkflow) << m_errorMessage;
                success = false;
                break;
            }
            average = AverageCharge();
            if (average >= m_threshold) {
                qCDebug(lcWorkflow) << "Charge threshold met";
                break;
            }
            if (average <= 0) {
                qCDebug(lcWorkflow) << "Battery(s) no longer detected. Aborting charge operation.";
                success = false;
                break;
            }
            clock.pause();
        }
    }
    SetStatus(success ? "success" : "fail");
    return success;
}

} // namespace Workflows

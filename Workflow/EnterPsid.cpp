#include "Workflow/EnterPsid.h"

#include "Device/Utils/DeviceLogging.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/TextReferences.h"
#include "Workflow/WorkflowHost.h"
#include "common/Utils/JsonReader.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace Json = Common::Utils::JsonReader;

EnterPsid::EnterPsid(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    m_onlyIfUserPasswordSet = Json::GetBool(item, "onlyIfUserPasswordSet");
    AddParameter("onlyIfUserPasswordSet", m_onlyIfUserPasswordSet ? "true" : "false");
    m_onlyIfLocked = Json::GetBool(item, "onlyIfLocked");
    AddParameter("onlyIfLocked", m_onlyIfLocked ? "true" : "false");
    const std::string reference = Json::GetString(item, "getPsidFromVariable");
    m_variableReference = QString::fromStdString(reference);
    AddParameter("getPsidFromVariable", reference);
}

EnterPsid::EnterPsid(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool EnterPsid::Fail()
{
    SetStatus("fail");
    return false;
}

bool EnterPsid::Run()
{
    if (!m_owner->IsPerDevice() || !(m_onlyIfLocked || m_onlyIfUserPasswordSet)) {
        SetStatus("success");
        return true;
    }
    const std::vector<device_ptr_t> devices = m_owner->GetDevices();
    if (devices.empty()) {
        // The copy's drive went away or was switched off: nothing to hand a PSID to.
        qCDebug(lcWorkflow) << "No device to enter a PSID for";
        return Fail();
    }
    if (devices.size() > 1)
        qCDebug(lcWorkflow) << "Parent returned more than 1 device when in per-drive workflow mode";
    const device_ptr_t& device = devices.front();
    const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
    if (!record.SupportsTcgFeatures) {
        qCDebug(lcWorkflow) << *device << "Device does not support TCG Features";
        SetStatus("success");
        return true;
    }

    QString psid;
    if (!m_variableReference.isEmpty()) {
        const auto reference = Utils::WholeKindNameReference(m_variableReference.toStdString());
        if (!reference || reference->kind.empty()) {
            qCDebug(lcWorkflow) << "PSID couldn't be fetched from given variable because it was invalid"
                                << m_variableReference;
            return Fail();
        }
        psid = m_owner->GetVariable(QString::fromStdString(reference->name));
    }
    qCDebug(lcWorkflow) << *device << "Locked:" << int(record.TcgLocked) << "ResetIfLocked" << int(m_onlyIfLocked);
    qCDebug(lcWorkflow) << *device << "Has User Password" << int(record.TcgHasUserPassword) << "ResetIfUserPasswordSet"
                        << int(m_onlyIfUserPasswordSet);

    if ((record.TcgLocked && m_onlyIfLocked) || (record.TcgHasUserPassword && m_onlyIfUserPasswordSet)) {
        if (psid.isEmpty()) {
            if (WorkflowHost* host = m_owner->GetHost())
                host->LockedPromptForPSID(QString::fromStdString(device->GetSerial()), psid);
            if (psid.isEmpty()) {
                qCDebug(lcWorkflow) << *device << "User declined to enter a PSID value when prompted";
                return Fail();
            }
        }
        if (device->SetPsid(psid.toStdString()) != Common::DataStructs::ErrorCode::Success)
            return Fail();
    }
    SetStatus("success");
    return true;
}

} // namespace Workflows

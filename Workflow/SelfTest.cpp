#include "Workflow/SelfTest.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/TextReferences.h"
#include "Workflow/WorkflowHost.h"
#include "common/Options.h"
#include "common/Options/OptionKinds.h"
#include "common/Utils/JsonReader.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace Json = Common::Utils::JsonReader;

SelfTest::SelfTest(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    const std::string type = Json::GetString(item, "selfTestType");
    if (type == "variable") {
        m_typeFromVariable = true;
        if (Json::Find(item, "selfTestVariable")) {
            const std::string reference = Json::GetString(item, "selfTestVariable");
            m_typeReference = QString::fromStdString(reference);
            AddParameter("selfTestVariable", reference);
        }
    } else {
        m_type = SelfTestTypeFromString(type);
    }
    AddParameter("selfTestType", type);
}

SelfTest::SelfTest(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool SelfTest::Fail(const QString& message)
{
    m_errorMessage = message;
    m_owner->SetVariable(QStringLiteral("LAST_OPERATION_START_ERROR"), message);
    SetStatus("fail");
    return false;
}

bool SelfTest::Run()
{
    m_wait.Reset();
    m_errorMessage.clear();
    const Options options = Options::Global();
    Common::DataStructs::SelfTestType type = m_type;
    if (m_typeFromVariable) {
        const auto reference = Utils::WholeKindNameReference(m_typeReference.toStdString());
        if (reference && !reference->kind.empty())
            type = SelfTestTypeFromString(m_owner->GetVariable(QString::fromStdString(reference->name)).toStdString());
        else
            qCDebug(lcWorkflow) << "Self-Test type couldn't be fetched from given variable because variable was invalid"
                                << m_typeReference;
    }

    const std::vector<device_ptr_t> devices = m_owner->GetDevices();
    if (devices.empty())
        return Fail(tr("No available devices to test!"));
    std::vector<device_key_t> ids;
    WorkflowHost::DeviceRequest request;
    for (const device_ptr_t& device : devices) {
        ids.push_back(device->GetUuid());
        request.emplace_back(device->GetStorageDevice(), options);
    }
    const bool started = m_wait.StartAndWait(*m_owner, ids, [&](WorkflowHost& host) {
        return host.StartSelfTest(request, type);
    });
    if (!started)
        return Fail(tr("The self-test could not be started."));
    const bool success = m_wait.AllSucceeded();
    SetStatus(success ? "success" : "fail");
    return success;
}

void SelfTest::OnDeviceOperationFinished(Common::DataStructs::Operation operation)
{
    m_wait.OnOperationFinished(operation);
}

} // namespace Workflows

#include "Workflow/Finalize.h"

#include "Workflow/MainWorkflow.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

namespace Workflows {

namespace Json = Common::Utils::JsonReader;
using Common::Utils::String::BoolToString;

Finalize::Finalize(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
    , m_showFail(Json::GetBool(item, "showFail"))
    , m_systemRestart(Json::GetBool(item, "systemRestart"))
    , m_systemShutdown(Json::GetBool(item, "systemShutdown"))
{
    AddParameter("showFail", BoolToString(m_showFail));
    AddParameter("systemRestart", BoolToString(m_systemRestart));
    AddParameter("systemShutdown", BoolToString(m_systemShutdown));
}

Finalize::Finalize(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool Finalize::Run()
{
    SetStatus(m_showFail ? "failure" : "success");
    if (!m_owner || !m_owner->IsPerDevice()) {
        if (m_systemShutdown)
            Common::Platform::Shutdown();
        else if (m_systemRestart)
            Common::Platform::Reboot();
    }
    return !m_showFail;
}

} // namespace Workflows

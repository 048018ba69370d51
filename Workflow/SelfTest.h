#pragma once

#include "Workflow/OperationWait.h"
#include "Workflow/ClonableItem.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Operation.h"

#include <QString>

#include <memory>

namespace Workflows {

// The "Self-test" item: runs the drives' own self-test of one type on every drive of
// its workflow and succeeds only when each test passed.
class SelfTest : public ClonableItem<SelfTest> {
    Q_OBJECT
public:
    SelfTest(const rapidjson::Value& item, MainWorkflow* owner);
    explicit SelfTest(MainWorkflow* owner);

    bool Run() override;

public slots:
    void OnDeviceOperationFinished(Common::DataStructs::Operation operation);

private:
    bool Fail(const QString& message);

    Common::DataStructs::SelfTestType m_type = Common::DataStructs::SelfTestType::Undefined;
    bool m_typeFromVariable = false;
    QString m_typeReference = QStringLiteral("<VARIABLE type>");
    OperationWait m_wait { Common::DataStructs::OperationType::SelfTest };
};

} // namespace Workflows

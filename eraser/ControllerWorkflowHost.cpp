#include "eraser/ControllerWorkflowHost.h"

#include "eraser/Controller.h"

ControllerWorkflowHost::ControllerWorkflowHost(Controller& controller)
    : controller_(controller)
{
}

void ControllerWorkflowHost::LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> input)
{
    controller_.LockedPromptForUserFields(std::move(input));
}

void ControllerWorkflowHost::LockedMessageUser(const QString& icon, const QString& header, const QString& message,
                                               int dismissSeconds)
{
    controller_.LockedMessageUser(icon, header, message, dismissSeconds);
}

void ControllerWorkflowHost::LockedQuestionUser(const QString& header, const QString& question, bool& answer)
{
    controller_.LockedQuestionUser(header, question, answer);
}

void ControllerWorkflowHost::LockedPromptForPSID(const QString& serial, QString& psid)
{
    std::string response = psid.toStdString();
    controller_.LockedPromptForPSID(serial.toStdString(), response);
    psid = QString::fromStdString(response);
}

void ControllerWorkflowHost::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    controller_.PublishCustomFields(fields);
}

bool ControllerWorkflowHost::IsClockVerified() const
{
    return controller_.IsClockVerified();
}

QTimeZone ControllerWorkflowHost::GetReportTimeZone() const
{
    return controller_.GetReportTimeZone();
}

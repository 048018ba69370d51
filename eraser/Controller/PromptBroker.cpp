#include "eraser/Controller/PromptBroker.h"

#include "Integrations/SessionMessages.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "datastructs/CondensedInput.h"
#include "datastructs/Job.h"
#include "datastructs/UserField.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller.h"
#include "eraser/Controller/ControllerState.h"
#include "eraser/ControllerServices.h"
#include "eraser/UsageStatistics.h"

#include <QThread>

namespace Name = Common::OptionNames;

PromptBroker::PromptBroker(const ControllerContext& given)
    : context(given)
{
}

bool PromptBroker::PromptOnMainThread(const char* prompt) const
{
    if (QThread::currentThread() != context.owner.thread()) {
        return false;
    }
    qCWarning(lcController) << prompt << "was asked on the Controller's thread; its answer could never arrive";
    return true;
}

void PromptBroker::LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields)
{
    if (PromptOnMainThread("LockedPromptForUserFields")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit context.owner.PromptForUserFields(fields);
}

void PromptBroker::LockedPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs,
                                                 int columns, bool allowAdd)
{
    if (PromptOnMainThread("LockedPromptCustomFieldEditor")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit context.owner.PromptCustomFieldEditor(jobs, columns, allowAdd);
}

void PromptBroker::LockedPromptForPSID(std::string serial, std::string& response)
{
    if (PromptOnMainThread("LockedPromptForPSID")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit context.owner.PromptForPSID(serial, response);
}

void PromptBroker::LockedMessageUser(QString type, QString header, QString message, int dismissSeconds)
{
    if (PromptOnMainThread("LockedMessageUser")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit context.owner.MessageUser(type, header, message, dismissSeconds);
}

void PromptBroker::LockedQuestionUser(QString header, QString prompt, bool& response)
{
    if (PromptOnMainThread("LockedQuestionUser")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    emit context.owner.QuestionUser(header, prompt, response);
}

void PromptBroker::LockedPromptForImageName(std::string& response)
{
    if (PromptOnMainThread("LockedPromptForImageName")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    // Listing may mount a share; other prompts wait meanwhile.
    const auto text = [this](const char* name) {
        return context.options.IsSet(name) ? context.options.GetString(name) : std::string();
    };
    const auto images = GetListOfAvailableImages(text(Name::TovImagesPath), text(Name::TovImagesShareUser),
                                                 text(Name::TovImagesSharePassword));
    emit context.owner.PromptForImageName(images, response);
}

void PromptBroker::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    if (!fields.empty()) {
        context.sessionWorker.UpdateCustomFields(fields);
    }
    // Also for an empty list: the console hears the stored fields again.
    if (context.state.sessionEstablished) {
        context.sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
            context.sessionWorker.GetConsoleUrl(), context.sessionWorker.GetCustomFields(), false));
    }
}

std::list<tov::imaging::ImageInfo> PromptBroker::GetListOfAvailableImages(const std::string& path,
                                                                          const std::string& user,
                                                                          const std::string& password) const
{
    std::list<tov::imaging::ImageInfo> images;
    if (path.empty()) {
        return images;
    }
    if (context.services.listImages(path, user, password, images) != 0) {
        qCDebug(lcController) << "Unable to get images from configured source";
        return {};
    }
    if (images.empty()) {
        qCDebug(lcController) << "No images found at the configured source";
    }
    return images;
}

void PromptBroker::PromptJobUserFields(std::vector<Common::DataStructs::UserField>& fields, const std::string& name,
                                       int number)
{
    if (!fields.empty()) {
        context.sessionWorker.AddStatisticMessage(UsageStatistics::UserFields());
    }
    if (!context.options.GetBool(Name::DisableUserFieldPrompting)) {
        auto input = std::make_shared<Common::DataStructs::CondensedInput>();
        // The shared prompt record has no job number: the name goes in its title, and
        // the number only where there is no name.
        input->Title = !name.empty() || number < 0 ? name : std::to_string(number);
        for (const auto& field : fields) {
            if (!field.Locked && !field.UseDefaultValue) {
                input->UserFields.push_back(field);
            }
        }
        if (!input->UserFields.empty()) {
            emit context.owner.PromptForUserFields(input);
            for (const auto& answered : input->UserFields) {
                for (auto& field : fields) {
                    if (field == answered) {
                        field.Value = answered.Value;
                    }
                }
            }
        }
    }
    PublishCustomFields(fields);
}

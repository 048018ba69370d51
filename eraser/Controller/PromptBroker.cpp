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
#include "eraser/UsageStatistics.h"

#include <QThread>

namespace Name = Common::OptionNames;

PromptBroker::PromptBroker(const Options& givenOptions, CommunicationSessionWorker& givenSessionWorker,
                           const ControllerState& givenState, Links givenLinks)
    : options(givenOptions)
    , sessionWorker(givenSessionWorker)
    , state(givenState)
    , links(std::move(givenLinks))
{
}

bool PromptBroker::PromptOnMainThread(const char* prompt) const
{
    if (QThread::currentThread() != links.ownerThread()) {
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
    links.promptForUserFields(fields);
}

void PromptBroker::LockedPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs,
                                                 int columns, bool allowAdd)
{
    if (PromptOnMainThread("LockedPromptCustomFieldEditor")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    links.promptCustomFieldEditor(jobs, columns, allowAdd);
}

void PromptBroker::LockedPromptForPSID(std::string serial, std::string& response)
{
    if (PromptOnMainThread("LockedPromptForPSID")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    links.promptForPsid(serial, response);
}

void PromptBroker::LockedMessageUser(QString type, QString header, QString message, int dismissSeconds)
{
    if (PromptOnMainThread("LockedMessageUser")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    links.messageUser(type, header, message, dismissSeconds);
}

void PromptBroker::LockedQuestionUser(QString header, QString prompt, bool& response)
{
    if (PromptOnMainThread("LockedQuestionUser")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    links.questionUser(header, prompt, response);
}

void PromptBroker::LockedPromptForImageName(std::string& response)
{
    if (PromptOnMainThread("LockedPromptForImageName")) {
        return;
    }
    QMutexLocker guard(&promptMutex);
    // Listing may mount a share; other prompts wait meanwhile.
    const auto text = [this](const char* name) {
        return options.IsSet(name) ? options.GetString(name) : std::string();
    };
    const auto images = GetListOfAvailableImages(text(Name::TovImagesPath), text(Name::TovImagesShareUser),
                                                 text(Name::TovImagesSharePassword));
    links.promptForImageName(images, response);
}

void PromptBroker::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    if (!fields.empty()) {
        sessionWorker.UpdateCustomFields(fields);
    }
    // Also for an empty list: the console hears the stored fields again.
    if (state.sessionEstablished) {
        sessionWorker.SendSessionMessage(SessionMessages::CreateCustomFieldsMessage(
            sessionWorker.GetConsoleUrl(), sessionWorker.GetCustomFields(), false));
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
    if (links.listImages(path, user, password, images) != 0) {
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
        sessionWorker.AddStatisticMessage(UsageStatistics::UserFields());
    }
    if (!options.GetBool(Name::DisableUserFieldPrompting)) {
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
            links.promptForUserFields(input);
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

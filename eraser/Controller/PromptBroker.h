#pragma once

#include "eraser/Controller/ControllerContext.h"
#include "reimaging/Imaging.h"

#include <QCoreApplication>
#include <QMutex>
#include <QString>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Common::DataStructs {
class CondensedInput;
class Job;
class UserField;
} // namespace Common::DataStructs

// The blocking prompts of workflows, erasure starts and the console: one at a time, each
// answered by the front end before the call returns.
class PromptBroker {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    explicit PromptBroker(const ControllerContext& context);

    void LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields);
    void LockedPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                       bool allowAdd);
    void LockedPromptForPSID(std::string serial, std::string& response);
    void LockedMessageUser(QString type, QString header, QString message, int dismissSeconds);
    void LockedQuestionUser(QString header, QString prompt, bool& response);
    void LockedPromptForImageName(std::string& response);
    // Asks for the fields a job's user may fill in, then hands them all to the session worker.
    void PromptJobUserFields(std::vector<Common::DataStructs::UserField>& fields, const std::string& name, int number);
    void PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields);
    std::list<tov::imaging::ImageInfo> GetListOfAvailableImages(const std::string& path, const std::string& user,
                                                                const std::string& password) const;

private:
    // True, with a warning, when a prompt is asked on the main thread.
    bool PromptOnMainThread(const char* prompt) const;

    ControllerContext context;
    QMutex promptMutex;
};

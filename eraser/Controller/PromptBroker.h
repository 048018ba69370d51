#pragma once

#include "reimaging/Imaging.h"

#include <QCoreApplication>
#include <QMutex>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Common::DataStructs {
class CondensedInput;
class Job;
class UserField;
} // namespace Common::DataStructs
class CommunicationSessionWorker;
class Options;
class QThread;
struct ControllerState;

// The blocking prompts of workflows, erasure starts and the console: one at a time, each
// answered by the front end before the call returns.
class PromptBroker {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    // What the broker asks of its owner: the thread whose own blocking prompt could never be
    // answered, the prompt signals the front end answers, and the lister of images.
    struct Links {
        std::function<QThread*()> ownerThread;
        std::function<void(std::shared_ptr<Common::DataStructs::CondensedInput> fields)> promptForUserFields;
        std::function<void(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns, bool allowAdd)>
            promptCustomFieldEditor;
        std::function<void(std::string serial, std::string& response)> promptForPsid;
        std::function<void(QString type, QString header, QString message, int dismissSeconds)> messageUser;
        std::function<void(QString header, QString prompt, bool& response)> questionUser;
        std::function<void(std::list<tov::imaging::ImageInfo> images, std::string& response)> promptForImageName;
        // Lists the images at a source (path, user, password); not 0 when it failed.
        std::function<int(const std::string& path, const std::string& user, const std::string& password,
                          std::list<tov::imaging::ImageInfo>& images)>
            listImages;
    };

    PromptBroker(const Options& options, CommunicationSessionWorker& sessionWorker, const ControllerState& state,
                 Links links);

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

    const Options& options;
    CommunicationSessionWorker& sessionWorker;
    const ControllerState& state;
    Links links;
    QMutex promptMutex;
};

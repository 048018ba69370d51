#include "eraser/Controller/PromptBroker.h"

#include "common/Options.h"
#include "eraser/Controller/ControllerState.h"
#include "support/LogCapture.h"
#include "support/controller/RecordingSessionWorker.h"

#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A broker whose owner lives on the constructing thread; dialog answers the message and the
// question, and no image source can be listed.
struct BrokerRig {
    explicit BrokerRig(std::function<void(const std::string& name)> dialog)
        : broker(options, worker, state,
                 PromptBroker::Links { [owner = QThread::currentThread()] {
                                          return owner;
                                      },
                                       {},
                                       {},
                                       {},
                                       [dialog](QString, QString, QString, int) {
                                           dialog("message");
                                       },
                                       [dialog](QString, QString, bool& answer) {
                                           dialog("question");
                                           answer = true;
                                       },
                                       {},
                                       [](const std::string&, const std::string&, const std::string&,
                                          std::list<tov::imaging::ImageInfo>&) {
                                           return 1;
                                       } })
    {
    }

    Options options;
    RecordingSessionWorker worker;
    ControllerState state;
    PromptBroker broker;
};

TEST(ControllerRulesTest, PromptsOneAtATimeAndNeverOnTheControllersThread)
{
    std::mutex lock;
    std::vector<std::string> opened;
    int open = 0;
    int overlaps = 0;
    auto dialog = [&](const std::string& name) {
        {
            std::lock_guard<std::mutex> guard(lock);
            opened.push_back(name);
            overlaps += open > 0 ? 1 : 0;
            ++open;
        }
        QThread::msleep(300);
        std::lock_guard<std::mutex> guard(lock);
        --open;
    };
    BrokerRig rig(dialog);

    // On the owner's own thread nothing is asked.
    LogCapture capture;
    bool answer = false;
    rig.broker.LockedQuestionUser("Header", "Go on?", answer);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(capture.Contains("LockedQuestionUser was asked on the Controller's thread"));

    auto message = std::async(std::launch::async, [&] {
        rig.broker.LockedMessageUser("info", "Header", "Text", 0);
    });
    auto question = std::async(std::launch::async, [&] {
        bool response = false;
        rig.broker.LockedQuestionUser("Header", "Go on?", response);
        return response;
    });
    message.wait();
    EXPECT_TRUE(question.get());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(overlaps, 0);
}

} // namespace

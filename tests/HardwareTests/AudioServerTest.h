#pragma once

#include "support/PulseAudioServer.h"
#include "support/WaitUntil.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QList>
#include <QMediaDevices>
#include <gtest/gtest.h>

#include <memory>

// Tests against one sound server per test program, started empty before Qt lists any
// device. Each test loads the outputs and inputs it needs; they are gone again after it.
class AudioServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!server) {
            server = std::make_unique<PulseAudioServer>();
            started = server->Start();
        }
    }

    void SetUp() override { ASSERT_TRUE(started) << server->Error().toStdString(); }

    void TearDown() override
    {
        for (int index : modules)
            server->UnloadModule(index);
        EXPECT_TRUE(WaitUntil([] {
            return QMediaDevices::audioOutputs().isEmpty() && QMediaDevices::audioInputs().isEmpty();
        }));
    }

    // Loads a module line and waits until Qt lists that many outputs and inputs.
    int load(const QString& line, qsizetype outputs, qsizetype inputs)
    {
        const int index = server->LoadModule(line);
        EXPECT_GE(index, 0) << line.toStdString();
        modules.append(index);
        EXPECT_TRUE(waitForDevices(outputs, inputs));
        return index;
    }

    void unload(int index, qsizetype outputs, qsizetype inputs)
    {
        EXPECT_TRUE(server->UnloadModule(index));
        modules.removeAll(index);
        EXPECT_TRUE(waitForDevices(outputs, inputs));
    }

    static bool waitForDevices(qsizetype outputs, qsizetype inputs)
    {
        const bool listed = WaitUntil([&] {
            return QMediaDevices::audioOutputs().size() == outputs && QMediaDevices::audioInputs().size() == inputs;
        });
        if (!listed)
            ADD_FAILURE() << "Qt lists " << QMediaDevices::audioOutputs().size() << " outputs and "
                          << QMediaDevices::audioInputs().size() << " inputs";
        return listed;
    }

    // Makes the source the default input and waits until Qt sees it so.
    static bool setDefaultInput(const QString& source)
    {
        return server->Pactl({ QStringLiteral("set-default-source"), source }) && WaitUntil([&] {
                   return QMediaDevices::defaultAudioInput().id() == source.toUtf8();
               });
    }

    static QAudioDevice output(const QString& sink)
    {
        for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
            if (device.id() == sink.toUtf8())
                return device;
        }
        return {};
    }

    // Deletes what the engines left for the event loop (their front ends), once the
    // test's own members are gone.
    struct DeferredDeletes {
        ~DeferredDeletes()
        {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } deferredDeletes;

    static inline std::unique_ptr<PulseAudioServer> server;
    static inline bool started = false;
    QList<int> modules;
};

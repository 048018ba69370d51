#pragma once

#include "Device/Ata/RecordedAtaDevice.h"

#include "support/FakeActionClock.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class EmulatedAtaFixture : public ::testing::Test {
protected:
    using ErrorCode = Common::DataStructs::ErrorCode;
    static constexpr const char* Path = "\\\\.\\PhysicalDrive0";

    // A drives.json entry of an ATA SSD; capabilities and other keys are merged in.
    static QJsonObject Entry(const QJsonObject& capabilities = {}, const QJsonObject& extra = {})
    {
        QJsonObject entry {
            { "number", 0 },        { "personality", "ata" }, { "bus", "sata" },    { "model", "Quill Test SSD" },
            { "serial", "QT0001" }, { "firmware", "2.10" },   { "sectors", 16384 }, { "capabilities", capabilities },
        };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    }

    std::shared_ptr<RecordedAtaDevice> Identified(const QJsonObject& entry, double speedFactor = 1000.0)
    {
        StorageDrives::Set(machine, QJsonArray { entry }, speedFactor);
        Common::DataStructs::StorageDevice record;
        record.DevicePath = Path;
        record.DeviceName = "PhysicalDrive0";
        auto device = std::make_shared<RecordedAtaDevice>(record, false, false);
        device->SetClock(clock);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        device->sent.clear();
        return device;
    }

    // Polls until the call stops answering 22, for at most 30 seconds of real time.
    static ErrorCode PollWhilePending(const std::function<ErrorCode()>& poll)
    {
        QElapsedTimer timer;
        timer.start();
        ErrorCode result = poll();
        while (result == ErrorCode::Pending && timer.elapsed() < 30000) {
            std::this_thread::yield();
            result = poll();
        }
        return result;
    }

    TestMachine machine;
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
};

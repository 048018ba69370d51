/*
 * Sets up a test machine with one drive for each kind, lets a DeviceManager create the device
 * objects and hands them to the tests by kind, along with ready-made progress packets and
 * operation records. SetUp gives each kind a number that is used both for the drive's entry and
 * for its path, so Path and Device mean the same drive. numbers_ and devices_ are empty until
 * SetUp has run, so a derived SetUp has to call this one first.
 */
#pragma once

#include "Device/DeviceManager.h"
#include "common/Options.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeOperation.h"
#include "datastructs/WipeProgress.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

// The drives of a test machine as the device manager finds them, one of each kind, for
// the card, its dialogs and the screens built on them. The global option set starts
// empty and is emptied again afterwards.
class DeviceCardFixture : public ::testing::Test {
protected:
    using Kind = EraseTestDrives::Kind;

    void SetUp() override
    {
        Options::Global() = Options();
        QJsonArray entries;
        int number = 0;
        for (Kind kind : EraseTestDrives::AllKinds()) {
            QJsonObject entry = EraseTestDrives::Entry(kind, number);
            entry["model"] = QStringLiteral("Model %1").arg(EraseTestDrives::Name(kind));
            entry["serial"] = QStringLiteral("SN-%1").arg(number);
            entries.append(entry);
            // The number is raised only after the entry has used it: the first kind gets drive
            // number 0, serial "SN-0" and a path ending in PhysicalDrive0.
            numbers_[kind] = number++;
        }
        // The machine needs its drives before the manager is asked for them by path below.
        StorageDrives::Set(machine_, entries, EraseTestDrives::kSpeedFactor);
        for (const auto& [kind, driveNumber] : numbers_) {
            device_ptr_t device = manager_.CreateDriveForPath(Path(kind));
            // A fatal failure here leaves SetUp at once, and gtest then skips the test body, so no
            // test runs with half of the drives.
            ASSERT_TRUE(device) << EraseTestDrives::Name(kind).toStdString();
            device->PredictErasureLevels();
            devices_[kind] = device;
        }
    }

    void TearDown() override
    {
        // The devices are let go while the manager and the machine still exist.
        devices_.clear();
        Options::Global() = Options();
    }

    // at() throws for a kind without a number, so a wrong kind shows up at once and not as a wrong
    // path.
    std::string Path(Kind kind) const { return "\\\\.\\PhysicalDrive" + std::to_string(numbers_.at(kind)); }
    device_ptr_t Device(Kind kind) const { return devices_.at(kind); }

    // A packet as the erase operation sends it while it overwrites.
    static Common::DataStructs::WipeProgress Packet(const device_ptr_t& device, double percent, double speed,
                                                    std::int32_t state = 2)
    {
        Common::DataStructs::WipeProgress packet;
        // The key ties the packet to the drive's card.
        packet.StorageDeviceUUID = device->GetUuid();
        packet.State = state;
        packet.Type = 1;
        packet.OverallPercent = percent;
        packet.StepPercent = percent;
        packet.CurrentStep = 2;
        packet.TotalSteps = 3;
        // 3725 s is 1 h 2 min 5 s, so hours, minutes and seconds all have a value to show.
        packet.SecondsRemaining = 3725;
        packet.SpeedMbps = speed;
        packet.OperationStartTime = "2026-12-19T10:00:00Z";
        return packet;
    }

    // A finished erasure record: 1 min 5 s, with its details.
    static Common::DataStructs::Operation Finished(const device_ptr_t& device, std::int32_t result)
    {
        Common::DataStructs::Operation operation;
        operation.Type = 1;
        operation.Result = result;
        operation.StartTime = "2026-12-19T10:00:00Z";
        operation.EndTime = "2026-12-19T10:01:05Z";
        // Only result 2 goes without a failure reason; any other result gets the cancel text.
        operation.FailureReason = result == 2 ? "" : "Operation canceled by user";
        auto details = std::make_shared<Common::DataStructs::WipeOperation>();
        details->StorageDeviceUUID = device->GetUuid();
        details->PatternName = "Zeros";
        details->SectorsOverwritten = 1000;
        details->SectorsVerified = 1000;
        details->NistWipeLevel = 2;
        details->IeeeErasureLevel = 3;
        details->NistWipeLevelReason = "Short reason";
        details->IeeeErasureLevelReason = "Another reason";
        operation.WipeOperation = details;
        return operation;
    }

    // Members are built from top to bottom and destroyed in reverse, so the machine exists before
    // the manager and outlives it.
    TestMachine machine_;
    DeviceManager manager_;
    std::map<Kind, int> numbers_;
    std::map<Kind, device_ptr_t> devices_;
};

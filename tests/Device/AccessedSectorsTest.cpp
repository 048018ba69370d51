#include "Device/AccessedSectors.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/DeviceManager.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The record of what the host touched: runs that neither overlap nor touch, whatever order
// and overlap the transfers came in.
TEST(AccessedSectorsTest, TransfersMergeIntoRunsApart)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> notes; // first, count
        std::vector<SectorRange> runs;
    };
    const Case cases[] = {
        { "nothing", {}, {} },
        { "an empty transfer", { { 5, 0 } }, {} },
        { "chunks of one pass", { { 0, 8 }, { 8, 8 }, { 16, 4 } }, { { 20, 0 } } },
        { "apart, out of order", { { 100, 4 }, { 10, 2 } }, { { 2, 10 }, { 4, 100 } } },
        { "overlapping and inside", { { 10, 10 }, { 15, 10 }, { 12, 2 } }, { { 15, 10 } } },
        { "one that joins two", { { 0, 4 }, { 8, 4 }, { 4, 4 } }, { { 12, 0 } } },
        { "one that covers several", { { 2, 1 }, { 6, 1 }, { 9, 1 }, { 0, 20 } }, { { 20, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessedSectors accessed;
        std::uint64_t count = 0;
        for (const auto& [first, sectors] : c.notes) {
            accessed.Note(first, sectors);
        }
        EXPECT_EQ(accessed.Runs(), c.runs);
        for (const SectorRange& run : c.runs) {
            count += run.count;
        }
        EXPECT_EQ(accessed.Count(), count);
    }
}

// A pass transfers on several threads at once: nothing is lost.
TEST(AccessedSectorsTest, ThreadsNoteAtOnce)
{
    AccessedSectors accessed;
    std::vector<std::thread> threads;
    for (std::uint64_t lane = 0; lane < 4; ++lane) {
        threads.emplace_back([&accessed, lane] {
            for (std::uint64_t chunk = lane; chunk < 4000; chunk += 4) {
                accessed.Note(chunk * 8, 8);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(accessed.Runs(), (std::vector<SectorRange> { { 32000, 0 } }));
}

// Every device class notes its transfers, whichever way they reach the drive (the file
// interface, its own read and write commands, write same): the record a check after a
// firmware erase draws its sample away from.
TEST(AccessedSectorsTest, EveryDeviceClassNotesItsTransfers)
{
    // 512-byte sectors go through the file interface, larger ones through the bus's commands.
    for (const std::uint32_t sectorSize : { 512u, 4096u })
        for (const EraseTestDrives::Kind kind : EraseTestDrives::AllKinds()) {
            if (sectorSize != 512 && kind == EraseTestDrives::Kind::AtaHdd) {
                continue; // its hidden areas are laid out in 512-byte sectors
            }
            SCOPED_TRACE(EraseTestDrives::Name(kind).toStdString() + " " + std::to_string(sectorSize));
            TestMachine machine;
            QJsonObject entry = EraseTestDrives::Entry(kind, 0);
            // Write same through SCT on the ATA drives; the SCSI front lists its commands.
            QJsonObject capabilities = entry.value("capabilities").toObject();
            capabilities["sctWriteSame"] = true;
            entry["capabilities"] = capabilities;
            entry["logicalSectorSize"] = static_cast<qint64>(sectorSize);
            entry["sectors"] = static_cast<qint64>(EraseTestDrives::kNativeSectors * 512 / sectorSize);
            StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
            DeviceManager manager;
            const device_ptr_t device = manager.CreateDriveForPath("\\\\.\\PhysicalDrive0");
            ASSERT_NE(device, nullptr);
            ASSERT_NE(device->GetAccessedSectors(), nullptr);
            const std::uint32_t size = device->GetLogicalSectorSize();
            const auto transfer = [&](std::uint64_t first, std::uint32_t count, bool write) {
                AlignedBuffer io;
                ASSERT_TRUE(io.Resize(count * size));
                io.SetFirstSector(first);
                io.SetSectorCount(count);
                ASSERT_EQ(write ? device->Write(io) : device->Read(io), Common::DataStructs::ErrorCode::Success);
            };
            ASSERT_NO_FATAL_FAILURE(transfer(1000, 8, false));
            ASSERT_NO_FATAL_FAILURE(transfer(2000, 4, true));
            std::vector<SectorRange> expected { { 8, 1000 }, { 4, 2000 } };
            // Every write same there is must be noted: the ATA drives' SCT write same (the SAT
            // bridge's too) and the SAS drive's WRITE SAME, which it lists among its commands.
            if (kind != EraseTestDrives::Kind::NvmeSsd) {
                EXPECT_TRUE(device->SupportsWriteSame() || kind == EraseTestDrives::Kind::SasHdd);
                const WriteSameRequest same { std::make_shared<Buffers::RepeatingByte>(0x5A), 3000, 16 };
                ASSERT_EQ(device->WriteSame(same), Common::DataStructs::ErrorCode::Success);
                expected.push_back({ 16, 3000 });
            }
            const std::vector<SectorRange> runs = device->GetAccessedSectors()->Runs();
            for (const SectorRange& range : expected) {
                EXPECT_TRUE(std::any_of(runs.begin(), runs.end(),
                                        [&range](const SectorRange& run) {
                                            return run.start <= range.start
                                                && range.start + range.count <= run.start + run.count;
                                        }))
                    << range.count << " sectors at " << range.start;
            }
            EXPECT_FALSE(std::any_of(runs.begin(), runs.end(), [](const SectorRange& run) {
                return run.start < 5000 && run.start + run.count > 4000;
            })) << "nothing the host did not ask for";
        }
}

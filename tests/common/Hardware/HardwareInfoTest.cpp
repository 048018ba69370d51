/*
 * Drives the process-wide hardware cache with made-up machines and devices and checks which entity
 * id each component ends up with. A test hands a record to the fixture, Refresh fetches it through
 * the installed gatherer, and the cache's copies are then compared with the expected ids. Storage
 * devices take another way in: they are registered one by one and draw from the same id counter.
 * The expected numbers therefore depend on the exact order of registrations and refreshes in a
 * test. Further tests cover the machine identifier, concurrent use and the memory figures.
 */
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/String.h"
#include "common/Utils/Uuid.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <set>
#include <thread>

using Common::Hardware::HardwareInfo;
namespace DataStructs = Common::DataStructs;

namespace {

// Stands in for a device of the device layer: the cache needs its record, its UUID and
// a way to give it an entity id.
class FakeDevice {
public:
    explicit FakeDevice(std::string uuid, std::string model = "Disk")
    {
        m_record.UUID = std::move(uuid);
        m_record.Model = std::move(model);
    }
    // Returns a copy made under the lock, so a caller can read it while another thread sets the
    // id.
    DataStructs::StorageDevice GetStorageDevice() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_record;
    }
    // Takes no lock itself: GetStorageDevice does, and locking a std::mutex twice on one thread is
    // undefined.
    std::string GetUuid() const { return GetStorageDevice().UUID; }
    // The cache hands a drawn id back through this call, which is how a test can read the id from
    // the device itself.
    void SetEntityId(int id)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_record.EntityId = id;
    }
    void SetLiveBoot(bool liveBoot)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_record.ContainsLiveBoot = liveBoot;
    }
    void SetModel(const std::string& model)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_record.Model = model;
    }
    void SetPath(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_record.DevicePath = path;
    }

private:
    // Mutable because the const getter locks it too.
    mutable std::mutex m_lock;
    DataStructs::StorageDevice m_record;
};

// Every call makes a new UUID, so two machines built from the same serials differ in their UUIDs.
// An id that survives a refresh between them must have been matched by the serial.
template <class Record>
Record WithSerial(const std::string& serial)
{
    Record record;
    record.UUID = Common::Utils::Uuid::Create();
    record.Serial = serial;
    return record;
}

// The computer, the board, the BIOS and one processor come before the memory, so on a fresh
// counter the first stick gets id 5.
DataStructs::Hardware Machine(std::vector<std::string> memorySerials)
{
    DataStructs::Hardware hardware;
    hardware.Computer.UUID = "4C4C4544-0042-3510-8052-B4C04F4D4E32";
    hardware.Computer.Serial = "ABC1234";
    hardware.Motherboard.Serial = "/ABC1234/CN1296";
    hardware.Processors.push_back(WithSerial<DataStructs::Processor>("BFEBFBFF000806EA"));
    for (const std::string& serial : memorySerials)
        hardware.RamSticks.push_back(WithSerial<DataStructs::RamStick>(serial));
    return hardware;
}

// Every entity id of the record, storage devices included.
std::vector<std::int32_t> AllIds(const DataStructs::Hardware& h)
{
    // The order matters to the first-refresh test, which compares this list with 1, 2, 3 and so
    // on: the three single records come first, then the lists in the order in which the cache
    // numbers them.
    std::vector<std::int32_t> ids { h.Computer.EntityId, h.Motherboard.EntityId, h.BIOS.EntityId };
    const auto add = [&](const auto& list) {
        for (const auto& item : list)
            ids.push_back(item.EntityId);
    };
    add(h.Processors), add(h.RamSticks), add(h.NICS), add(h.DisplayAdapters), add(h.MultimediaCards);
    add(h.StorageControllers), add(h.OpticalDrives), add(h.Batteries), add(h.StorageDevices), add(h.Displays);
    add(h.PointingDevices), add(h.Keyboards), add(h.Webcams), add(h.Microphones), add(h.Speakers), add(h.TouchBars);
    return ids;
}

// Installs a gatherer that returns whatever record the test last passed to Gathers. The cache is a
// singleton that outlives the fixture, while the gatherer captures the fixture, so TearDown has to
// take it out again.
class HardwareInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs on whichever thread calls Refresh, hence the lock; the record is copied out, so the
        // same one can be gathered repeatedly.
        HardwareInfo::Instance().SetGatherer([this] {
            std::lock_guard<std::mutex> guard(nextLock);
            return next;
        });
    }
    void TearDown() override { HardwareInfo::Instance().SetGatherer({}); }
    void Gathers(DataStructs::Hardware hardware)
    {
        std::lock_guard<std::mutex> guard(nextLock);
        next = std::move(hardware);
    }

    // Guards the record between Gathers and the gatherer, which run on different threads in the
    // concurrency test.
    std::mutex nextLock;
    DataStructs::Hardware next;
    HardwareInfo& cache = HardwareInfo::Instance();
};

} // namespace

// Each test runs in a process of its own, so the program's id counter starts at 1.
TEST_F(HardwareInfoTest, FirstRefreshNumbersEveryComponentInOrder)
{
    Gathers(Machine({ "M1", "M2" }));
    cache.Refresh();
    const auto hardware = cache.GetHardware();
    // Computer 1, board 2, BIOS 3, processor 4 and the two sticks 5 and 6; the other lists are
    // empty.
    EXPECT_EQ(AllIds(hardware), (std::vector<std::int32_t> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(cache.GetComputer().EntityId, 1);
}

TEST_F(HardwareInfoTest, LaterRefreshesKeepTheIdsOfKnownComponents)
{
    DataStructs::Hardware first = Machine({ "M1", "M2" });
    first.Keyboards.resize(1);
    first.PointingDevices.resize(1);
    first.Webcams.resize(1);
    first.Microphones.resize(1);
    first.Speakers.resize(1);
    Gathers(first);
    cache.Refresh(); // 1-6 as above, then the five peripherals 7-11
    DataStructs::Hardware second = Machine({ "M1", "NEW" });
    second.Keyboards.resize(1);
    second.PointingDevices.resize(1);
    second.Webcams.resize(1);
    second.Microphones.resize(1);
    second.Speakers.resize(1);
    Gathers(second);
    cache.Refresh();
    const auto hardware = cache.GetHardware();
    EXPECT_EQ(hardware.Computer.EntityId, 1);
    EXPECT_EQ(hardware.Motherboard.EntityId, 2);
    EXPECT_EQ(hardware.BIOS.EntityId, 3);
    EXPECT_EQ(hardware.Processors[0].EntityId, 4);
    EXPECT_EQ(hardware.RamSticks[0].EntityId, 5);
    // The serial "NEW" matches no cached stick, so this one takes the first number after the 11
    // already drawn, although it sits where "M2" was.
    EXPECT_EQ(hardware.RamSticks[1].EntityId, 12);
    // Peripherals have no key, so they are numbered anew, in list order.
    EXPECT_EQ(hardware.PointingDevices[0].EntityId, 13);
    EXPECT_EQ(hardware.Keyboards[0].EntityId, 14);
    EXPECT_EQ(hardware.Webcams[0].EntityId, 15);
    EXPECT_EQ(hardware.Microphones[0].EntityId, 16);
    EXPECT_EQ(hardware.Speakers[0].EntityId, 17);
}

TEST_F(HardwareInfoTest, EqualKeysAreMatchedOncePerRefresh)
{
    Gathers(Machine({ "", "", "A" })); // memory 5, 6, 7
    cache.Refresh();
    // The stick "A" is gone, and its id 7 does not pass to the third stick in the same position.
    // The two cached empty serials are used up in turn, giving 5 and 6, and the third draws 8.
    Gathers(Machine({ "", "", "" }));
    cache.Refresh();
    auto sticks = cache.GetHardware().RamSticks;
    ASSERT_EQ(sticks.size(), 3u);
    EXPECT_EQ(sticks[0].EntityId, 5);
    EXPECT_EQ(sticks[1].EntityId, 6);
    EXPECT_EQ(sticks[2].EntityId, 8); // no third empty serial was cached
}

TEST_F(HardwareInfoTest, AdaptersAreKnownByMakerAndModel)
{
    // There is no processor or memory here, so the adapters follow directly after the BIOS with 4
    // and 5.
    DataStructs::Hardware first;
    first.DisplayAdapters.resize(2);
    first.DisplayAdapters[0].Manufacturer = "NVIDIA";
    first.DisplayAdapters[0].Model = "GeForce GTX 1050";
    first.DisplayAdapters[1].Manufacturer = "Intel";
    first.DisplayAdapters[1].Model = "UHD Graphics 630";
    Gathers(first); // adapters 4 and 5
    cache.Refresh();
    DataStructs::Hardware second = first;
    // A new UUID alone does not make a new adapter: maker and model are unchanged, so id 4 stays.
    // The changed model below does, and draws 6.
    second.DisplayAdapters[0].UUID = "changed";
    second.DisplayAdapters[1].Model = "UHD Graphics 620";
    Gathers(second);
    cache.Refresh();
    const auto adapters = cache.GetHardware().DisplayAdapters;
    EXPECT_EQ(adapters[0].EntityId, 4);
    EXPECT_EQ(adapters[1].EntityId, 6);
}

TEST_F(HardwareInfoTest, AnMdmStatusSetByAWorkflowOutlivesRefreshes)
{
    DataStructs::Hardware gathered = Machine({});
    gathered.Computer.MDM = 2;
    Gathers(gathered);
    cache.Refresh();
    EXPECT_EQ(cache.GetComputer().MDM, 2);
    cache.SetMdmStatus(1, "2026-12-19T10:00:00Z");
    EXPECT_EQ(cache.GetComputer().MDMTimestamp, "2026-12-19T10:00:00Z");
    // The gatherer still reports status 2 here, but the 1 set by hand wins. The timestamp is not
    // carried along and is empty after the refresh.
    cache.Refresh();
    EXPECT_EQ(cache.GetComputer().MDM, 1);
    EXPECT_EQ(cache.GetComputer().MDMTimestamp, "");
}

TEST_F(HardwareInfoTest, RegisteredDevicesFillTheStorageListInUuidOrder)
{
    auto b = std::make_shared<FakeDevice>("B-UUID");
    auto a = std::make_shared<FakeDevice>("A-UUID");
    cache.AddDevice(b); // ids are drawn as devices arrive, before any refresh
    // Updating a device that was not added before registers it, just as AddDevice does.
    cache.UpdateDevice(a);
    EXPECT_EQ(b->GetStorageDevice().EntityId, 1);
    EXPECT_EQ(a->GetStorageDevice().EntityId, 2);
    Gathers(Machine({}));
    cache.Refresh();
    // The gathered machine has no storage devices, so both entries come from the registrations.
    // Neither device was given a path, which leaves the UUID to decide: A is listed first though
    // it arrived second.
    auto storage = cache.GetHardware().StorageDevices;
    ASSERT_EQ(storage.size(), 2u);
    EXPECT_EQ(storage[0].UUID, "A-UUID");
    EXPECT_EQ(storage[1].UUID, "B-UUID");
    // The two drives drew 1 and 2 before the first refresh, so the computer starts at 3.
    EXPECT_EQ(cache.GetComputer().EntityId, 3);

    // A drive that turns out to hold the live boot medium keeps its earlier entry.
    a->SetModel("Renamed");
    a->SetLiveBoot(true);
    cache.UpdateDevice(a);
    DataStructs::StorageDevice found;
    ASSERT_TRUE(cache.FindStorageDevice("A-UUID", found));
    EXPECT_EQ(found.Model, "Disk");
    EXPECT_EQ(found.EntityId, 2);

    // Removing an unknown UUID changes nothing.
    cache.RemoveDevice("never registered");
    EXPECT_EQ(cache.GetHardware().StorageDevices.size(), 2u);
    cache.RemoveDisk("B-UUID");
    // Set beforehand to show that a failed search leaves the caller's record untouched.
    found.Model = "kept";
    EXPECT_FALSE(cache.FindStorageDevice("B-UUID", found));
    EXPECT_EQ(found.Model, "kept");
    // A refresh rebuilds the record, and the removed drive must not come back with it.
    cache.Refresh();
    storage = cache.GetHardware().StorageDevices;
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_EQ(storage[0].UUID, "A-UUID");
}

// A drive's UUID is new at every start: the list follows the disks' numbers instead, so
// that a report lists them, and names itself after the first, alike from start to start.
TEST_F(HardwareInfoTest, DisksAreListedByTheirNumberWhateverTheirUuids)
{
    struct Disk {
        const char* uuid;
        const char* path;
    };
    // The numbers are chosen so that each wrong order shows: sorting by UUID would give 10, 2, 0,
    // 7 and sorting the paths as text 0, 10, 2, 7, while the expected order is 0, 2, 7, 10.
    const Disk arrivals[] = {
        { "0-UUID", "\\\\.\\PhysicalDrive10" },
        { "1-UUID", "\\\\.\\PhysicalDrive2" },
        { "2-UUID", "\\\\.\\PhysicalDrive0" },
        { "3-UUID", "\\\\.\\PhysicalDrive7" },
    };
    const std::vector<std::string> listed { "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive2", "\\\\.\\PhysicalDrive7",
                                            "\\\\.\\PhysicalDrive10" };
    const auto paths = [](const std::vector<DataStructs::StorageDevice>& disks) {
        std::vector<std::string> texts;
        for (const auto& disk : disks)
            texts.push_back(disk.DevicePath);
        return texts;
    };
    std::vector<std::shared_ptr<FakeDevice>> devices;
    for (const Disk& disk : arrivals) {
        devices.push_back(std::make_shared<FakeDevice>(disk.uuid));
        devices.back()->SetPath(disk.path);
        cache.AddDevice(devices.back());
    }
    EXPECT_EQ(paths(cache.GetHardware().StorageDevices), listed) << "as the devices arrive";
    Gathers(Machine({}));
    cache.Refresh();
    EXPECT_EQ(paths(cache.GetHardware().StorageDevices), listed) << "after a refresh";
    // This is PhysicalDrive2, second in the list; replacing its entry must not move it to the end.
    devices[1]->SetModel("Renamed");
    cache.UpdateDevice(devices[1]);
    EXPECT_EQ(paths(cache.GetHardware().StorageDevices), listed) << "after an update";
}

TEST_F(HardwareInfoTest, AnUnknownBatteryIsADefaultRecord)
{
    DataStructs::Hardware gathered;
    gathered.Batteries.push_back(WithSerial<DataStructs::Battery>("SER1"));
    Gathers(gathered);
    cache.Refresh();
    EXPECT_EQ(cache.FindBattery("SER1").Serial, "SER1");
    const auto unknown = cache.FindBattery("SER2");
    // An entity id of -1 marks a record that was not numbered.
    EXPECT_EQ(unknown.EntityId, -1);
    EXPECT_EQ(unknown.Serial, "");
    EXPECT_EQ(unknown.UUID, "");
}

namespace {

// FormatAsUuid of openssl's SHA-256 of the text.
QString DigestIdentifier(const std::string& joined)
{
    QProcess openssl;
    // The text is passed as the argument after the script and so arrives as $0, where the shell
    // does not interpret its characters. printf %s adds no newline, which would otherwise change
    // the digest.
    openssl.start(QStringLiteral("sh"),
                  { QStringLiteral("-c"), QStringLiteral("printf %s \"$0\" | openssl dgst -sha256 -r"),
                    QString::fromStdString(joined) });
    if (!openssl.waitForFinished(10000))
        return {};
    // With -r openssl prints the digest first and then a space and the input's name, so the part
    // before the first space is the digest.
    const QString hex = QString::fromLatin1(openssl.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    // Anything but 64 hex digits, for instance when openssl is missing, becomes an empty string.
    return hex.size() == 64 ? Common::Utils::String::FormatAsUuid(hex) : QString();
}

} // namespace

// The identifier is made once per process, at the first refresh.
TEST_F(HardwareInfoTest, TheIdentifierIsTheDigestOfUuidAndSerialsAndStaysTheSame)
{
    Gathers(Machine({ "M1" }));
    cache.Refresh();
    // The text is the computer's UUID and serial, the board's serial and the processor's serial,
    // joined without separators. The memory serial "M1" is not part of it.
    const QString expected
        = DigestIdentifier("4C4C4544-0042-3510-8052-B4C04F4D4E32ABC1234/ABC1234/CN1296BFEBFBFF000806EA");
    // Stops here if openssl gave no digest, so that a missing tool is not mistaken for a wrong
    // identifier.
    ASSERT_EQ(expected.size(), 36);
    EXPECT_EQ(cache.GetIdentifier(), expected);
    DataStructs::Hardware changed = Machine({ "other" });
    // Even a different computer UUID must not alter the identifier once it has been made.
    changed.Computer.UUID = "00000000-0000-0000-0000-000000000001";
    Gathers(changed);
    cache.Refresh();
    EXPECT_EQ(cache.GetIdentifier(), expected);
}

TEST_F(HardwareInfoTest, TheIdentifierFallsBackToTheAdaptersAddresses)
{
    // With no UUID and no serials to digest, the addresses take their place, joined in list order
    // with their colons kept.
    DataStructs::Hardware withNics;
    withNics.NICS.resize(2);
    withNics.NICS[0].MACAddress = "00:11:22:33:44:55";
    withNics.NICS[1].MACAddress = "66:77:88:99:AA:BB";
    Gathers(withNics);
    cache.Refresh();
    EXPECT_EQ(cache.GetIdentifier(), DigestIdentifier("00:11:22:33:44:5566:77:88:99:AA:BB"));
}

TEST_F(HardwareInfoTest, TheIdentifierOfAMachineWithoutIdentitiesIsTheDigestOfNothing)
{
    Gathers(DataStructs::Hardware {});
    cache.Refresh();
    EXPECT_EQ(cache.GetIdentifier(), DigestIdentifier(""));
    EXPECT_EQ(cache.GetIdentifier().size(), 36);
}

TEST_F(HardwareInfoTest, ConcurrentRefreshesAndDeviceReportsNeverShareAnId)
{
    Gathers(Machine({ "M1", "M2", "" }));
    std::vector<std::shared_ptr<FakeDevice>> drives;
    for (int i = 0; i < 8; ++i)
        drives.push_back(std::make_shared<FakeDevice>("DRIVE-" + std::to_string(i)));
    std::atomic<bool> duplicate { false };
    // Works on one copy of the record, so the ids belong to a single moment. Negative ids are
    // skipped because several unnumbered records may share -1.
    const auto check = [&] {
        const auto ids = AllIds(cache.GetHardware());
        std::set<std::int32_t> seen;
        for (std::int32_t id : ids)
            if (id >= 0 && !seen.insert(id).second)
                duplicate = true;
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round)
            cache.Refresh();
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
            // Switching between "M2" and "M3" gives each refresh a chance to draw new ids while
            // the first thread refreshes from the same source.
            Gathers(Machine({ "M1", round % 2 ? "M2" : "M3", "" }));
            cache.Refresh();
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
            // Eight drives and a removal in every third round have no common factor, so each drive
            // is both removed and updated within 24 rounds. Round 0 removes a drive that may not
            // be registered yet.
            auto& drive = drives[static_cast<std::size_t>(round) % drives.size()];
            if (round % 3 == 0)
                cache.RemoveDevice(drive->GetUuid());
            else
                cache.UpdateDevice(drive);
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round)
            check();
    });
    for (auto& thread : threads)
        thread.join();
    // Checks the settled state once more, after the last writer has finished.
    check();
    EXPECT_FALSE(duplicate);
}

TEST(HardwareInfoMemoryTest, MemoryFiguresComeFromAConnectionOfTheirOwn)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    machine.WriteFile("wmi/Win32_OperatingSystem.json", R"([{"FreePhysicalMemory": "4194304"}])");
    machine.WriteFile("wmi/Win32_ComputerSystem.json", R"([{"TotalPhysicalMemory": "8589934592"}])");
    // Windows reports free memory in KiB and the total in bytes: 4194304 * 1024 = 4294967296,
    // while the total below is taken as it is.
    EXPECT_EQ(HardwareInfo::Instance().GetFreePhysicalMemory(), 4294967296u);
    EXPECT_EQ(HardwareInfo::Instance().GetTotalPhysicalMemory(), 8589934592u);
    // Asking for the two figures does not fill the cache: without a Refresh there are no sticks.
    EXPECT_EQ(HardwareInfo::Instance().GetHardware().RamSticks.size(), 0u);
}

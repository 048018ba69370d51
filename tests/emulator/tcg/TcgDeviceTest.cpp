/*
 * Drives the emulated TCG storage device the way host software would: discovery, sessions and
 * method calls, then plain reads that show what locking, erasing and reverting did to the data.
 * Drives are built from a JSON entry, and a function carries the security protocol transfers over
 * SCSI, ATA or NVMe. A first host on ComID 0 runs discovery; where sessions are needed, another
 * host uses the ComID found there. The expected numbers are TCG method statuses: 0 for success, 1
 * for not authorized, 0x07 for no session available and 0x0C for an invalid parameter.
 */
#include "TcgHost.h"

#include "../EmuTestSupport.h"

#include <QFile>
#include <QJsonArray>

using namespace emu;
using namespace emu::test;

namespace {

constexpr size_t kSector = 512;

// A drive whose TCG device is reached through the drive's own security commands.
struct Sed : TestDrive {
    explicit Sed(const QJsonObject& entry)
        : TestDrive(entry)
    {
    }

    // The returned function keeps a pointer to this Sed and looks up drive at each call, so the
    // Sed must outlive the TcgHost that uses it, while the drive inside may be replaced. False
    // covers both a transfer that was not delivered and a drive that answered with an error.
    TcgHost::Transport Scsi()
    {
        return [this](uint8_t protocol, uint16_t comId, std::vector<uint8_t>& buffer, bool send) {
            std::vector<uint8_t> cdb(12, 0);
            cdb[0] = send ? 0xB5 : 0xA2;
            cdb[1] = protocol;
            cdb[2] = static_cast<uint8_t>(comId >> 8);
            cdb[3] = static_cast<uint8_t>(comId);
            for (int i = 0; i < 4; ++i)
                cdb[6 + i] = static_cast<uint8_t>(buffer.size() >> (24 - 8 * i));
            const ScsiReply r = drive->ExecuteScsi(cdb, buffer, send ? DataDirection::Out : DataDirection::In);
            return r.transport == Transport::Delivered && r.status == ScsiStatus::Good;
        };
    }
    TcgHost::Transport Ata()
    {
        return [this](uint8_t protocol, uint16_t comId, std::vector<uint8_t>& buffer, bool send) {
            // ATA moves whole 512-byte blocks, so the caller's buffer itself is grown with zeros:
            // 513 bytes become 1024, sent as 2 blocks. The ComID goes into the LBA from bit 8 up.
            buffer.resize((buffer.size() + 511) / 512 * 512);
            const uint16_t blocks = static_cast<uint16_t>(buffer.size() / 512);
            const AtaReply r = send ? AtaOut(buffer, 0x5E, protocol, blocks, uint64_t { comId } << 8)
                                    : AtaIn(buffer, 0x5C, protocol, blocks, uint64_t { comId } << 8);
            return Ok(r);
        };
    }
    TcgHost::Transport Nvme()
    {
        return [this](uint8_t protocol, uint16_t comId, std::vector<uint8_t>& buffer, bool send) {
            NvmeCommand c;
            c.dw[0] = send ? 0x81 : 0x82;
            // Protocol in bits 31 to 24, ComID in bits 23 to 8: protocol 1 with ComID 0x07FE gives
            // 0x0107FE00.
            c.dw[10] = uint32_t { protocol } << 24 | uint32_t { comId } << 8;
            c.dw[11] = static_cast<uint32_t>(buffer.size());
            const NvmeReply r = drive->ExecuteNvmeAdmin(c, buffer, send ? DataDirection::Out : DataDirection::In);
            return r.transport == Transport::Delivered && r.status == 0;
        };
    }
};

// Describes a 4 MiB drive (8192 sectors of 512 bytes), so the highest LBA the tests use, 3000, is
// in range. Keys in extra are applied last and win over the defaults.
QJsonObject SedEntry(const char* personality, const char* ssc, QJsonObject extra = {})
{
    QJsonObject tcg {
        { "ssc", ssc }, { "msid", "MSID-FACTORY-PIN" }, { "psid", "PSIDPSIDPSIDPSIDPSIDPSIDPSIDPSID" }, { "ranges", 4 }
    };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        tcg[it.key()] = it.value();
    return QJsonObject { { "personality", personality },
                         { "sectors", 8192 },
                         { "serial", "SED0001" },
                         { "capabilities", QJsonObject { { "tcg", tcg } } } };
}

// Walks the descriptors behind the 48-byte header and returns the ComID of the first one that
// belongs to an SSC, or 0 when there is none. The codes are the four SSC features in the table of
// Level0DiscoveryPerSsc; their ComID is the first two bytes after the descriptor's own 4-byte
// header.
uint16_t ComIdFromDiscovery(const std::vector<uint8_t>& d)
{
    size_t at = 48;
    // The length field does not count its own four bytes, so a value of 200 ends the data at 204.
    // The buffer can be shorter than that, hence both limits in the loop.
    const size_t end = 4 + (size_t(d[0]) << 24 | size_t(d[1]) << 16 | size_t(d[2]) << 8 | d[3]);
    while (at + 4 <= end && at + 4 <= d.size()) {
        const uint16_t code = static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
        if (code == 0x0100 || code == 0x0200 || code == 0x0203 || code == 0x0303)
            return static_cast<uint16_t>(d[at + 4] << 8 | d[at + 5]);
        at += 4 + d[at + 3];
    }
    return 0;
}

// Feature code -> offset of its descriptor.
std::map<uint16_t, size_t> Features(const std::vector<uint8_t>& d)
{
    std::map<uint16_t, size_t> features;
    const size_t end = 4 + (size_t(d[0]) << 24 | size_t(d[1]) << 16 | size_t(d[2]) << 8 | d[3]);
    for (size_t at = 48; at + 4 <= end && at + 4 <= d.size(); at += 4 + d[at + 3])
        features[static_cast<uint16_t>(d[at] << 8 | d[at + 1])] = at;
    return features;
}

std::vector<uint8_t> Secret(uint8_t seed)
{
    std::vector<uint8_t> s(4 * kSector);
    // 31 is odd, so each byte value comes up once in 256 bytes: the pattern holds nonzero bytes
    // for any seed and cannot equal an erased, all-zero area. Seed 0x42 begins 0x42, 0x5D.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<uint8_t>(seed ^ (i * 31));
    return s;
}

} // namespace

TEST(TcgDeviceTest, Level0DiscoveryPerSsc)
{
    struct Case {
        const char* ssc;
        bool encryption;
        uint16_t sscFeature;
        uint8_t version;
        std::vector<uint16_t> alsoPresent;
    };
    const Case cases[] = {
        { "opal1", true, 0x0200, 0x10, {} },
        { "opal2", true, 0x0203, 0x10, { 0x0003 } },
        { "opal2.02", true, 0x0203, 0x22, { 0x0003, 0x0402, 0x0404 } },
        { "pyrite2", false, 0x0303, 0x10, { 0x0402, 0x0404 } },
        { "enterprise", true, 0x0100, 0x10, {} },
    };
    for (const Case& c : cases) {
        Sed d(SedEntry("scsi", c.ssc));
        TcgHost host(d.Scsi(), 0);
        const auto discovery = host.Discovery();
        const auto f = Features(discovery);
        EXPECT_EQ(discovery[7], 1) << "revision";
        ASSERT_TRUE(f.count(0x0001)) << c.ssc;
        ASSERT_TRUE(f.count(0x0002)) << c.ssc;
        ASSERT_TRUE(f.count(c.sscFeature)) << c.ssc;
        // Flags of the locking feature: 0x01 locking supported, 0x02 enabled, 0x04 locked, 0x08
        // media encryption. Enterprise drives report locking as enabled from the start; the others
        // need Activate first.
        const uint8_t locking = discovery[f.at(0x0002) + 4];
        EXPECT_EQ(locking & 0x01, 0x01) << c.ssc;
        EXPECT_EQ((locking & 0x08) != 0, c.encryption) << c.ssc;
        EXPECT_EQ((locking & 0x02) != 0, std::string(c.ssc) == "enterprise")
            << "locking enabled before Activate " << c.ssc;
        EXPECT_EQ(discovery[f.at(c.sscFeature) + 2], c.version) << c.ssc;
        EXPECT_NE(ComIdFromDiscovery(discovery), 0) << c.ssc;
        for (uint16_t code : c.alsoPresent)
            EXPECT_TRUE(f.count(code)) << c.ssc << " " << std::hex << code;
        if (f.count(0x0404)) {
            // A bit mask indexed by mechanism number: 1 << 2 is 0x04 with encryption, 1 << 1 is
            // 0x02 without. The Pyrite revert test reads the same numbers, 2 and 1, from the data
            // removal table.
            EXPECT_EQ(discovery[f.at(0x0404) + 6], c.encryption ? 0x04 : 0x02) << c.ssc;
        }
    }
}

TEST(TcgDeviceTest, TheCapabilityAsAFlagAttachesADefaultOpalDevice)
{
    // The tcg capability may be a bool or an object. An empty object counts as present, while
    // false, alone or under "supported", leaves the drive without the device.
    struct Case {
        QJsonValue tcg;
        bool device;
    };
    const Case cases[] = {
        { true, true },
        { QJsonObject {}, true },
        { QJsonObject { { "supported", false } }, false },
        { false, false },
    };
    for (const Case& c : cases) {
        const QString text
            = QString::fromUtf8(QJsonDocument(QJsonObject { { "tcg", c.tcg } }).toJson(QJsonDocument::Compact));
        Sed d(QJsonObject { { "personality", "scsi" },
                            { "sectors", 8192 },
                            { "serial", "SEDFLAG1" },
                            { "capabilities", QJsonObject { { "tcg", c.tcg } } } });
        std::vector<uint8_t> buffer(512, 0);
        // Protocol 1 with ComID 1 is Level 0 Discovery. Without a device the command itself fails,
        // so there is no answer to parse.
        const bool answered = d.Scsi()(0x01, 0x0001, buffer, false);
        EXPECT_EQ(answered, c.device) << text.toStdString();
        if (!c.device || !answered)
            continue;
        const auto f = Features(buffer);
        EXPECT_TRUE(f.count(0x0203)) << "Opal 2 by default " << text.toStdString();
        EXPECT_NE(ComIdFromDiscovery(buffer), 0) << text.toStdString();
    }
}

TEST(TcgDeviceTest, LongDiscoveryIsReadAgainWithItsLength)
{
    // 3000 bytes of padding push the answer past the first 2048-byte read. The length in the
    // header must still be the full one, since it tells the host how much to ask for next.
    Sed d(SedEntry("scsi", "opal2", QJsonObject { { "discoveryPadding", 3000 } }));
    TcgHost host(d.Scsi(), 0);
    const auto first = host.Discovery(2048);
    const size_t length = 4 + (size_t(first[0]) << 24 | size_t(first[1]) << 16 | size_t(first[2]) << 8 | first[3]);
    EXPECT_GT(length, 2048u);
    const auto whole = host.Discovery((length + 511) / 512 * 512);
    EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + 2048), first);
    EXPECT_TRUE(Features(whole).count(0x0203));
    EXPECT_NE(whole[length - 1 - 3], 0xEE);
}

// The steps build on each other: SID's PIN is changed before Activate, because Activate gives
// Admin1 the PIN that SID has at that moment, and range 1 is locked before the power cycle and the
// PSID revert that have to act on it.
TEST(TcgDeviceTest, OpalOwnershipLockingAndPsidRevert)
{
    Sed d(SedEntry("scsi", "opal2"));
    const auto secret = Secret(0x42);
    d.WriteBytes(100 * kSector, secret);
    TcgHost host(d.Scsi(), 0);
    const uint16_t comId = ComIdFromDiscovery(host.Discovery());
    TcgHost tcg(d.Scsi(), comId);

    // Anybody reads MSID; SID equals it at first.
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0);
    const auto msid = tcg.GetColumn(TcgHost::kCPinMsid, 3);
    ASSERT_TRUE(msid.has_value());
    EXPECT_EQ(msid->Text(), "MSID-FACTORY-PIN");
    const auto life = tcg.GetColumn(TcgHost::kLockingSp, 6);
    ASSERT_TRUE(life.has_value());
    EXPECT_EQ(life->uint, 8u) << "Manufactured-Inactive";
    int status = 0;
    EXPECT_FALSE(tcg.GetColumn(TcgHost::kCPinSid, 3, nullptr, TcgHost::kGet, &status).has_value());
    EXPECT_EQ(status, 1) << "SID's PIN is never read back";
    tcg.EndSession();
    EXPECT_EQ(tcg.StartSession(TcgHost::kLockingSp), 0x0C) << "no Locking SP sessions before Activate";

    // Take ownership: SID = MSID until changed.
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "wrong"), 1);
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 0);
    EXPECT_EQ(tcg.SetColumns(TcgHost::kCPinSid, { { TcgHost::U(3), TcgHost::B("owner-pin") } }), 0);
    EXPECT_EQ(tcg.Call(TcgHost::kLockingSp, TcgHost::kActivate, {}), 0);
    tcg.EndSession();
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 1) << "MSID no longer works";
    const auto f = Features(host.Discovery());
    EXPECT_EQ(host.Discovery()[f.at(0x0002) + 4] & 0x02, 0x02) << "locking enabled";

    // Admin1 (with SID's PIN after Activate) locks range 1 over LBAs 100..199.
    ASSERT_EQ(tcg.StartSession(TcgHost::kLockingSp, TcgHost::kAdmin1, "owner-pin"), 0);
    const auto maxRanges = tcg.GetColumn(TcgHost::kLockingInfo, 4);
    ASSERT_TRUE(maxRanges.has_value());
    EXPECT_EQ(maxRanges->uint, 4u);
    // Columns 3 to 8 are start, length, read and write lock enabled, read and write locked; the
    // enterprise test sets the same six by name. A lock bit takes effect together with its enable
    // bit, so both are set.
    EXPECT_EQ(tcg.SetColumns(TcgHost::kRange1,
                             { { TcgHost::U(3), TcgHost::U(100) },
                               { TcgHost::U(4), TcgHost::U(100) },
                               { TcgHost::U(5), TcgHost::U(1) },
                               { TcgHost::U(6), TcgHost::U(1) },
                               { TcgHost::U(7), TcgHost::U(1) },
                               { TcgHost::U(8), TcgHost::U(1) } }),
              0);
    tcg.EndSession();
    std::vector<uint8_t> block(kSector);
    // Middle and last sector of the range, then the one just before it.
    EXPECT_EQ(d->Read(150 * kSector, block).status, IoStatus::AccessDenied);
    EXPECT_EQ(d->Write(199 * kSector, block).status, IoStatus::AccessDenied);
    EXPECT_EQ(d->Read(99 * kSector, block).status, IoStatus::Ok);
    std::vector<uint8_t> cdb { 0x28, 0, 0, 0, 0, 120, 0, 0, 1, 0 };
    const ScsiReply locked = d->ExecuteScsi(cdb, block, DataDirection::In);
    ASSERT_EQ(locked.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(locked.sense[2] & 0x0F, 0x07) << "data protect";
    EXPECT_EQ(host.Discovery()[f.at(0x0002) + 4] & 0x04, 0x04) << "locked";
    d->PowerCycle();
    // Six zero bytes are TEST UNIT READY. The first SCSI command after power-on reports the unit
    // attention, and without this one the next StartSession would meet it.
    d->ExecuteScsi(std::vector<uint8_t>(6, 0), {}, DataDirection::None); // takes the unit attention
    EXPECT_EQ(d->Read(150 * kSector, block).status, IoStatus::AccessDenied) << "still locked after power-on";

    // The PSID reverts whatever the owner set: factory state, and the data is gone.
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kPsid, "not the psid"), 1);
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kPsid, "PSIDPSIDPSIDPSIDPSIDPSIDPSIDPSID"), 0);
    // Revert closes the session itself, so no EndSession follows before the next StartSession.
    EXPECT_EQ(tcg.Call(TcgHost::kAdminSp, TcgHost::kRevert, {}), 0);
    EXPECT_EQ(d->Read(150 * kSector, block).status, IoStatus::Ok);
    EXPECT_NE(d.ReadBytes(100 * kSector, secret.size()), secret);
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 0) << "SID is MSID again";
    EXPECT_EQ(tcg.GetColumn(TcgHost::kLockingSp, 6)->uint, 8u);
    tcg.EndSession();
}

// Two ways back to the factory state, told apart by the data: RevertSP with the keep parameter
// leaves it readable, Revert by SID does not.
TEST(TcgDeviceTest, SidRevertAndRevertSp)
{
    Sed d(SedEntry("ata", "opal1"));
    const auto secret = Secret(0x17);
    d.WriteBytes(0, secret);
    TcgHost host(d.Ata(), 0);
    TcgHost tcg(d.Ata(), ComIdFromDiscovery(host.Discovery()));
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 0);
    ASSERT_EQ(tcg.Call(TcgHost::kLockingSp, TcgHost::kActivate, {}), 0);
    tcg.EndSession();
    // RevertSP from the Locking SP, keeping the global range key: data stays.
    ASSERT_EQ(tcg.StartSession(TcgHost::kLockingSp, TcgHost::kAdmin1, "MSID-FACTORY-PIN"), 0);
    // The named parameter 0x060000 set to 1 asks to keep the global range key. RevertSP also ends
    // the session; otherwise the next StartSession would return 0x07.
    EXPECT_EQ(tcg.Call(TcgHost::kThisSp, TcgHost::kRevertSp, TcgHost::Name(TcgHost::U(0x060000), TcgHost::U(1))), 0);
    EXPECT_EQ(d.ReadBytes(0, secret.size()), secret);
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0);
    EXPECT_EQ(tcg.GetColumn(TcgHost::kLockingSp, 6)->uint, 8u);
    EXPECT_EQ(tcg.Call(TcgHost::kAdminSp, TcgHost::kRevert, {}), 1) << "Anybody may not revert";
    tcg.EndSession();
    // Revert by SID erases.
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 0);
    EXPECT_EQ(tcg.Call(TcgHost::kAdminSp, TcgHost::kRevert, {}), 0);
    EXPECT_NE(d.ReadBytes(0, secret.size()), secret);
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0) << "the revert ended the session";
}

TEST(TcgDeviceTest, EnterpriseBandsAreErasedOneByOne)
{
    Sed d(SedEntry("scsi", "enterprise"));
    const auto one = Secret(0x01);
    const auto two = Secret(0x02);
    d.WriteBytes(1000 * kSector, one);
    d.WriteBytes(2000 * kSector, two);
    TcgHost host(d.Scsi(), 0);
    TcgHost tcg(d.Scsi(), ComIdFromDiscovery(host.Discovery()));
    // Band n has the UID kGlobalRange + n and belongs to authority kBandMaster0 + n, so a band and
    // its master have to be picked with the same n.
    const uint64_t band1 = TcgHost::kGlobalRange + 1;
    const uint64_t band2 = TcgHost::kGlobalRange + 2;

    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0);
    const auto msid = tcg.GetColumn(TcgHost::kCPinMsid, 0, "PIN", TcgHost::kEnterpriseGet);
    ASSERT_TRUE(msid.has_value());
    EXPECT_EQ(msid->Text(), "MSID-FACTORY-PIN");
    tcg.EndSession();

    for (const auto& [band, start, bandMaster] : { std::tuple { band1, 1000, TcgHost::kBandMaster0 + 1 },
                                                   std::tuple { band2, 2000, TcgHost::kBandMaster0 + 2 } }) {
        // The masters authenticate with MSID, as no PIN was changed, and a session is opened for
        // one master, hence a session per band.
        ASSERT_EQ(tcg.StartSession(TcgHost::kEnterpriseLockingSp, bandMaster, "MSID-FACTORY-PIN", true), 0);
        EXPECT_EQ(tcg.SetColumns(band,
                                 { { TcgHost::B("RangeStart"), TcgHost::U(start) },
                                   { TcgHost::B("RangeLength"), TcgHost::U(100) },
                                   { TcgHost::B("ReadLockEnabled"), TcgHost::U(1) },
                                   { TcgHost::B("WriteLockEnabled"), TcgHost::U(1) },
                                   { TcgHost::B("ReadLocked"), TcgHost::U(1) },
                                   { TcgHost::B("WriteLocked"), TcgHost::U(1) } },
                                 TcgHost::kEnterpriseSet, true),
                  0);
        tcg.EndSession();
    }
    std::vector<uint8_t> block(kSector);
    // First sector of band 1, a middle sector of band 2 (2000 to 2099), and a sector in neither
    // band.
    EXPECT_EQ(d->Read(1000 * kSector, block).status, IoStatus::AccessDenied);
    EXPECT_EQ(d->Read(2050 * kSector, block).status, IoStatus::AccessDenied);
    EXPECT_EQ(d->Read(3000 * kSector, block).status, IoStatus::Ok);

    // BandMaster1 cannot touch band 2.
    ASSERT_EQ(tcg.StartSession(TcgHost::kEnterpriseLockingSp, TcgHost::kBandMaster0 + 1, "MSID-FACTORY-PIN", true), 0);
    EXPECT_EQ(tcg.SetColumns(band2, { { TcgHost::B("ReadLocked"), TcgHost::U(0) } }, TcgHost::kEnterpriseSet, true), 1);
    EXPECT_EQ(tcg.Call(band1, TcgHost::kErase, {}), 1) << "only the EraseMaster erases";
    tcg.EndSession();

    ASSERT_EQ(tcg.StartSession(TcgHost::kEnterpriseLockingSp, TcgHost::kEraseMaster, "MSID-FACTORY-PIN", true), 0);
    // Erase does two things to band 1: it clears the locks and makes the old data unreadable. Band
    // 2 serves as the control.
    EXPECT_EQ(tcg.Call(band1, TcgHost::kErase, {}), 0);
    tcg.EndSession();
    EXPECT_EQ(d->Read(1000 * kSector, block).status, IoStatus::Ok) << "band 1 unlocked by the erase";
    EXPECT_NE(d.ReadBytes(1000 * kSector, one.size()), one);
    EXPECT_EQ(d->Read(2000 * kSector, block).status, IoStatus::AccessDenied) << "band 2 untouched";

    ASSERT_EQ(tcg.StartSession(TcgHost::kEnterpriseLockingSp, TcgHost::kBandMaster0 + 2, "MSID-FACTORY-PIN", true), 0);
    EXPECT_EQ(tcg.SetColumns(band2, { { TcgHost::B("ReadLocked"), TcgHost::U(0) } }, TcgHost::kEnterpriseSet, true), 0);
    tcg.EndSession();
    EXPECT_EQ(d.ReadBytes(2000 * kSector, two.size()), two) << "band 2 data kept";
}

TEST(TcgDeviceTest, PyriteRevertRemovesDataWithOrWithoutEncryption)
{
    // With encryption the reverted sectors must read as neither the secret nor zeros, as happens
    // when only the key is dropped; without it they must read as zeros. The mediaEncryption key
    // replaces the default of pyrite2, which is off.
    for (bool encryption : { false, true }) {
        Sed d(SedEntry("nvme", "pyrite2", QJsonObject { { "mediaEncryption", encryption } }));
        const auto secret = Secret(0x77);
        d.WriteBytes(0, secret);
        TcgHost host(d.Nvme(), 0);
        const auto discovery = host.Discovery();
        const auto f = Features(discovery);
        EXPECT_EQ((discovery[f.at(0x0002) + 4] & 0x08) != 0, encryption);
        TcgHost tcg(d.Nvme(), ComIdFromDiscovery(discovery));
        ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 0);
        const auto mechanism = tcg.GetColumn(TcgHost::kDataRemoval, 1);
        ASSERT_TRUE(mechanism.has_value());
        // 2 is cryptographic erase and 1 is block erase.
        EXPECT_EQ(mechanism->uint, encryption ? 2u : 1u);
        EXPECT_EQ(tcg.Call(TcgHost::kAdminSp, TcgHost::kRevert, {}), 0);
        const auto back = d.ReadBytes(0, secret.size());
        EXPECT_NE(back, secret);
        EXPECT_EQ(back == std::vector<uint8_t>(secret.size(), 0), !encryption)
            << "without encryption the data is removed";
    }
}

TEST(TcgDeviceTest, AuthenticateInsideASessionAndStatusCodes)
{
    Sed d(SedEntry("scsi", "opal2.02"));
    TcgHost host(d.Scsi(), 0);
    TcgHost tcg(d.Scsi(), ComIdFromDiscovery(host.Discovery()));
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0);
    // The first session is still open, so both later attempts get 0x07; being refused once does
    // not change the answer the next time.
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0x07) << "one session at a time";
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0x07);
}

// The session starts without an authority. Setting SID's PIN is tried before and after
// Authenticate in that one session, so the gain in rights comes from the successful Authenticate
// and not from a new session.
TEST(TcgDeviceTest, AuthenticateMethod)
{
    Sed d(SedEntry("scsi", "opal2"));
    TcgHost host(d.Scsi(), 0);
    TcgHost tcg(d.Scsi(), ComIdFromDiscovery(host.Discovery()));
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0);
    EXPECT_EQ(tcg.SetColumns(TcgHost::kCPinSid, { { TcgHost::U(3), TcgHost::B("x") } }), 1)
        << "Anybody may not set SID";
    std::vector<Tcg::Value> results;
    EXPECT_EQ(tcg.Call(TcgHost::kThisSp, TcgHost::kAuthenticate,
                       TcgHost::Cat({ TcgHost::Uid(TcgHost::kSid), TcgHost::Name(TcgHost::U(0), TcgHost::B("nope")) }),
                       &results),
              1);
    EXPECT_EQ(tcg.Call(TcgHost::kThisSp, TcgHost::kAuthenticate,
                       TcgHost::Cat({ TcgHost::Uid(TcgHost::kSid),
                                      TcgHost::Name(TcgHost::U(0), TcgHost::B("MSID-FACTORY-PIN")) }),
                       &results),
              0);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].uint, 1u);
    EXPECT_EQ(tcg.SetColumns(TcgHost::kCPinSid, { { TcgHost::U(3), TcgHost::B("new") } }), 0);
    EXPECT_EQ(tcg.Call(0x0000080200000009ull, TcgHost::kGet, {}), 0x0C) << "unknown object";
    tcg.EndSession();
    const auto f = Features(host.Discovery());
    EXPECT_FALSE(f.count(0x0402)) << "no Block SID feature on plain Opal 2";
}

TEST(TcgDeviceTest, SessionsEndAtPowerCycleAndUnknownSessionsAreRefused)
{
    Sed d(SedEntry("scsi", "opal2"));
    TcgHost host(d.Scsi(), 0);
    const uint16_t comId = ComIdFromDiscovery(host.Discovery());
    TcgHost tcg(d.Scsi(), comId);
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0);
    // The host object is kept across the power cycle, so the Get below refers to a session the
    // drive has dropped.
    d->PowerCycle();
    d->ExecuteScsi(std::vector<uint8_t>(6, 0), {}, DataDirection::None); // takes the unit attention
    EXPECT_FALSE(tcg.GetColumn(TcgHost::kCPinMsid, 3).has_value()) << "the session is gone";
    ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp), 0) << "a new one can start";
    TcgHost wrongComId(d.Scsi(), static_cast<uint16_t>(comId + 1));
    // Negative, so it cannot be mistaken for a method status such as 1 or 0x0C.
    EXPECT_EQ(wrongComId.StartSession(TcgHost::kAdminSp), -2);
}

TEST(TcgDeviceTest, NvmeHandleTakesSecurityProtocolCdbs)
{
    Sed d(SedEntry("nvme", "opal2"));
    // An NVMe drive takes the same SECURITY PROTOCOL CDBs as a SCSI one, so the Scsi() transport
    // works unchanged.
    TcgHost host(d.Scsi(), 0);
    const auto discovery = host.Discovery();
    EXPECT_TRUE(Features(discovery).count(0x0203));
    std::vector<uint8_t> cdb(12, 0);
    // Byte 1 stays 0, the protocol that lists the supported protocols; byte 9 is the low byte of
    // the allocation length, 32. In the answer bytes 6 and 7 hold the list length, so the entries
    // begin at 8: 0x00, then 0x01.
    cdb[0] = 0xA2;
    cdb[9] = 32;
    std::vector<uint8_t> list(32);
    ASSERT_EQ(d->ExecuteScsi(cdb, list, DataDirection::In).status, ScsiStatus::Good);
    EXPECT_EQ(list[7], 2) << "security protocol information and TCG";
    EXPECT_EQ(list[9], 0x01);
}

TEST(TcgDeviceTest, EnterpriseAuthenticateTakesAChallenge)
{
    Sed d(SedEntry("ata", "enterprise"));
    const auto secret = Secret(0x5A);
    d.WriteBytes(0, secret);
    TcgHost host(d.Ata(), 0);
    TcgHost tcg(d.Ata(), ComIdFromDiscovery(host.Discovery()));
    // No authority is given, so the session begins as Anybody and the first Erase is refused. The
    // second, identical one passes because EraseMaster was authenticated in between.
    ASSERT_EQ(tcg.StartSession(TcgHost::kEnterpriseLockingSp, std::nullopt, {}, true), 0);
    EXPECT_EQ(tcg.Call(TcgHost::kGlobalRange, TcgHost::kErase, {}), 1);
    const auto proof = [](const char* pin) {
        return TcgHost::Cat(
            { TcgHost::Uid(TcgHost::kEraseMaster), TcgHost::Name(TcgHost::B("Challenge"), TcgHost::B(pin)) });
    };
    EXPECT_EQ(tcg.Call(TcgHost::kThisSp, TcgHost::kEnterpriseAuthenticate, proof("wrong")), 1);
    EXPECT_EQ(tcg.Call(TcgHost::kThisSp, TcgHost::kEnterpriseAuthenticate, proof("MSID-FACTORY-PIN")), 0);
    EXPECT_EQ(tcg.Call(TcgHost::kGlobalRange, TcgHost::kErase, {}), 0) << "band 0, the global range";
    tcg.EndSession();
    EXPECT_NE(d.ReadBytes(0, secret.size()), secret);
}

TEST(TcgDeviceTest, OwnershipAndLocksSurviveTheMachine)
{
    Sed d(SedEntry("scsi", "opal2"));
    {
        TcgHost host(d.Scsi(), 0);
        TcgHost tcg(d.Scsi(), ComIdFromDiscovery(host.Discovery()));
        ASSERT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 0);
        ASSERT_EQ(tcg.SetColumns(TcgHost::kCPinSid, { { TcgHost::U(3), TcgHost::B("kept-pin") } }), 0);
        ASSERT_EQ(tcg.Call(TcgHost::kLockingSp, TcgHost::kActivate, {}), 0);
        tcg.EndSession();
        ASSERT_EQ(tcg.StartSession(TcgHost::kLockingSp, TcgHost::kAdmin1, "kept-pin"), 0);
        // Column 5 enables the read lock and column 7 leaves it open for now. The rebuilt drive
        // must come up locked all the same, because power-on sets the lock where it is enabled.
        ASSERT_EQ(tcg.SetColumns(TcgHost::kGlobalRange,
                                 { { TcgHost::U(5), TcgHost::U(1) }, { TcgHost::U(7), TcgHost::U(0) } }),
                  0);
        tcg.EndSession();
    }
    // The same drive built again from its description and image, as after a restart.
    Sed again(SedEntry("scsi", "opal2"));
    // The Sed first gets a drive of its own, which is replaced here by one built from the
    // description, directory and clock of d. That first Sed has to stay alive, since its temporary
    // directory holds the image and the saved TCG state.
    again.drive = DriveFactory::Create(d->Spec(), d.dir.path(), d.clock);
    std::vector<uint8_t> block(kSector);
    EXPECT_EQ(again->Read(0, block).status, IoStatus::AccessDenied) << "read lock enabled: locked at power-on";
    TcgHost host(again.Scsi(), 0);
    TcgHost tcg(again.Scsi(), ComIdFromDiscovery(host.Discovery()));
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "MSID-FACTORY-PIN"), 1);
    EXPECT_EQ(tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, "kept-pin"), 0);
    tcg.EndSession();
    QFile state(d.dir.filePath("images/drive-1.img.tcg.json"));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_FALSE(state.readAll().contains("kept-pin")) << "no PIN in clear";
}

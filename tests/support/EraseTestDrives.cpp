#include "EraseTestDrives.h"

#include "MediumReadBack.h"
#include "TestMachine.h"

#include "emulator/tcg/TcgHost.h"

#include "winapi/base/HandleApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

namespace EraseTestDrives {

namespace {

QJsonObject Common(int number, const char* personality, const char* bus, const char* model, const char* serial,
                   int rotationRate)
{
    return QJsonObject {
        { "number", number },
        { "personality", personality },
        { "bus", bus },
        { "model", model },
        { "serial", serial },
        { "firmware", "E2E1" },
        { "sectors", static_cast<qint64>(kNativeSectors) },
        { "logicalSectorSize", static_cast<qint64>(kSectorSize) },
        { "rotationRate", rotationRate },
        { "image", ImageName(number) },
    };
}

QJsonObject Security(bool enhancedCrypto)
{
    QJsonObject security {
        { "supported", true }, { "enhancedErase", true }, { "eraseMinutes", 1 }, { "enhancedEraseMinutes", 1 }
    };
    if (!enhancedCrypto) {
        security.insert("enhancedMode", "pattern");
        security.insert("enhancedPattern", "00");
    }
    return security;
}

QJsonObject Sanitize(bool crypto, bool block, bool overwrite)
{
    return QJsonObject { { "crypto", crypto }, { "block", block }, { "overwrite", overwrite }, { "seconds", 4 } };
}

} // namespace

std::vector<Kind> AllKinds()
{
    return { Kind::AtaSsd, Kind::AtaHdd, Kind::Sat, Kind::SasHdd, Kind::NvmeSsd, Kind::OpalSed };
}

QString Name(Kind kind)
{
    switch (kind) {
    case Kind::AtaSsd:
        return QStringLiteral("ata-ssd");
    case Kind::AtaHdd:
        return QStringLiteral("ata-hdd");
    case Kind::Sat:
        return QStringLiteral("sat");
    case Kind::SasHdd:
        return QStringLiteral("sas-hdd");
    case Kind::NvmeSsd:
        return QStringLiteral("nvme-ssd");
    case Kind::OpalSed:
        return QStringLiteral("opal-sed");
    }
    return {};
}

QJsonObject Entry(Kind kind, int number)
{
    switch (kind) {
    case Kind::AtaSsd: {
        QJsonObject e = Common(number, "ata", "sata", "E2E SATA SSD", "E2EATASSD01", 1);
        e.insert("capabilities",
                 QJsonObject {
                     { "security", Security(true) }, { "sanitize", Sanitize(true, true, true) }, { "trim", true } });
        return e;
    }
    case Kind::AtaHdd: {
        QJsonObject e = Common(number, "ata", "sata", "E2E SATA HDD", "E2EATAHDD01", 7200);
        e.insert("dcoSectors", static_cast<qint64>(kHddDcoSectors));
        e.insert("accessibleSectors", static_cast<qint64>(kHddAccessibleSectors));
        e.insert("capabilities", QJsonObject { { "security", Security(false) }, { "hpa", true }, { "dco", true } });
        return e;
    }
    case Kind::Sat: {
        QJsonObject e = Common(number, "sat", "sas", "E2E SAT SSD", "E2ESATSSD01", 1);
        e.insert("vendor", "ATA");
        e.insert("capabilities",
                 QJsonObject { { "security", Security(true) }, { "sanitize", Sanitize(true, true, false) } });
        e.insert("sat", QJsonObject { { "senseFormat", "descriptor" } });
        return e;
    }
    case Kind::SasHdd: {
        QJsonObject e = Common(number, "scsi", "sas", "E2E SAS HDD", "E2ESASHDD01", 10000);
        e.insert("vendor", "E2ESAS");
        e.insert("wwn", "5000000000e2e004");
        e.insert("capabilities", QJsonObject { { "sanitize", Sanitize(false, true, true) } });
        e.insert("scsi", QJsonObject { { "senseFormat", "fixed" }, { "formatSeconds", 4 } });
        return e;
    }
    case Kind::NvmeSsd: {
        QJsonObject e = Common(number, "nvme", "nvme", "E2E NVMe SSD", "E2ENVMSSD01", 1);
        e.insert("capabilities", QJsonObject { { "sanitize", Sanitize(true, true, false) } });
        // Format applies to all namespaces, crypto erase as well, and is supported.
        e.insert("nvme", QJsonObject { { "fna", 7 }, { "formatSeconds", 4 } });
        return e;
    }
    case Kind::OpalSed: {
        QJsonObject e = Common(number, "ata", "sata", "E2E Opal SED", "E2EOPALSED1", 1);
        e.insert("capabilities",
                 QJsonObject {
                     { "security", Security(true) },
                     { "tcg", QJsonObject { { "ssc", "opal2" }, { "psid", kOpalPsid }, { "msid", kOpalMsid } } } });
        return e;
    }
    }
    return {};
}

QJsonArray AllEntries()
{
    QJsonArray entries;
    int number = 0;
    for (Kind kind : AllKinds())
        entries.append(Entry(kind, number++));
    return entries;
}

QString ImageName(int number)
{
    return QStringLiteral("images/e2e-drive%1.img").arg(number);
}

QByteArray OriginalContent()
{
    constexpr int kPeriod = 251;
    QByteArray period(kPeriod, '\0');
    for (int i = 0; i < kPeriod; ++i)
        period[i] = static_cast<char>(0x3C ^ (i * 37));
    const qsizetype size = static_cast<qsizetype>(kNativeSectors * kSectorSize);
    QByteArray content;
    content.reserve(size + kPeriod);
    while (content.size() < size)
        content.append(period);
    content.truncate(size);
    return content;
}

bool WriteOriginalImage(const TestMachine& machine, int number)
{
    return machine.WriteFile(ImageName(number), OriginalContent());
}

std::uint64_t ReportedSectors(Kind kind)
{
    return kind == Kind::AtaHdd ? kHddAccessibleSectors : kNativeSectors;
}

bool IsSolidState(Kind kind)
{
    return kind != Kind::AtaHdd && kind != Kind::SasHdd;
}

} // namespace EraseTestDrives

namespace {

using emu::test::TcgHost;

// The drive's security protocols through ATA TRUSTED RECEIVE / SEND pass-through.
TcgHost::Transport AtaTrusted(HANDLE drive)
{
    return [drive](std::uint8_t protocol, std::uint16_t comId, std::vector<std::uint8_t>& buffer, bool send) {
        buffer.resize((buffer.size() + 511) / 512 * 512);
        ATA_PASS_THROUGH_DIRECT apt {};
        apt.Length = sizeof(apt);
        apt.AtaFlags = ATA_FLAGS_DRDY_REQUIRED | (send ? ATA_FLAGS_DATA_OUT : ATA_FLAGS_DATA_IN);
        apt.DataTransferLength = static_cast<ULONG>(buffer.size());
        apt.DataBuffer = buffer.data();
        apt.TimeOutValue = 30;
        apt.CurrentTaskFile[0] = protocol;
        apt.CurrentTaskFile[1] = static_cast<UCHAR>(buffer.size() / 512);
        apt.CurrentTaskFile[3] = static_cast<UCHAR>(comId & 0xFF);
        apt.CurrentTaskFile[4] = static_cast<UCHAR>(comId >> 8);
        apt.CurrentTaskFile[5] = 0x40;
        apt.CurrentTaskFile[6] = send ? 0x5E : 0x5C;
        DWORD returned = 0;
        return DeviceIoControl(drive, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt, sizeof(apt), &returned,
                               nullptr)
            && (apt.CurrentTaskFile[6] & 0x01) == 0;
    };
}

// The ComID of the SSC feature in a Level 0 discovery answer.
std::uint16_t BaseComId(const std::vector<std::uint8_t>& d)
{
    const std::size_t end = 4 + (std::size_t(d[0]) << 24 | std::size_t(d[1]) << 16 | std::size_t(d[2]) << 8 | d[3]);
    for (std::size_t at = 48; at + 6 <= end && at + 6 <= d.size(); at += 4 + d[at + 3]) {
        const std::uint16_t code = static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
        if (code == 0x0200 || code == 0x0203)
            return static_cast<std::uint16_t>(d[at + 4] << 8 | d[at + 5]);
    }
    return 0;
}

} // namespace

namespace EraseTestDrives {

::testing::AssertionResult LockWithForeignOwner(int number)
{
    const HANDLE drive
        = CreateFileA(MediumReadBack::DrivePath(number).toLocal8Bit().constData(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (drive == INVALID_HANDLE_VALUE)
        return ::testing::AssertionFailure() << "cannot open the drive";
    TcgHost discovery(AtaTrusted(drive), 0);
    TcgHost tcg(AtaTrusted(drive), BaseComId(discovery.Discovery()));
    const std::string owner = "foreign-owner-pin";
    int status = tcg.StartSession(TcgHost::kAdminSp, TcgHost::kSid, EraseTestDrives::kOpalMsid);
    if (status == 0)
        status = tcg.SetColumns(TcgHost::kCPinSid, { { TcgHost::U(3), TcgHost::B(owner) } });
    if (status == 0)
        status = tcg.Call(TcgHost::kLockingSp, TcgHost::kActivate, {});
    tcg.EndSession();
    if (status == 0)
        status = tcg.StartSession(TcgHost::kLockingSp, TcgHost::kAdmin1, owner);
    if (status == 0) {
        status = tcg.SetColumns(TcgHost::kGlobalRange,
                                { { TcgHost::U(5), TcgHost::U(1) },
                                  { TcgHost::U(6), TcgHost::U(1) },
                                  { TcgHost::U(7), TcgHost::U(1) },
                                  { TcgHost::U(8), TcgHost::U(1) } });
        tcg.EndSession();
    }
    CloseHandle(drive);
    if (status != 0)
        return ::testing::AssertionFailure() << "TCG status " << status;
    return ::testing::AssertionSuccess();
}

} // namespace EraseTestDrives

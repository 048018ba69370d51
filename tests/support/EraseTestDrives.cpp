#include "EraseTestDrives.h"

#include "TestMachine.h"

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

/*
 * Turns JSON drive entries into DriveSpec values, filling in defaults and refusing descriptions
 * that cannot work. ListFromJson walks the entries and hands them to FromJson one at a time.
 * FromJson depends on its order, since later defaults rest on earlier results: the bus picks the
 * personality, the sector size turns sector counts into bytes, the byte size bounds the capacity
 * limits, and the rotation rate decides the default for trim. Some values out of range are
 * clamped, while others fail the entry with a reason.
 */
#include "emulator/core/DriveSpec.h"

#include "emulator/core/JsonValues.h"

#include <QJsonArray>

namespace emu {

namespace {

struct PersonalityName {
    Personality personality;
    const char* name;
};

// Both directions of the name lookup read this table. A personality missing here would print as an
// empty name and could not be parsed.
constexpr PersonalityName kPersonalities[] = {
    { Personality::Ata, "ata" },
    { Personality::Sat, "sat" },
    { Personality::Scsi, "scsi" },
    { Personality::Nvme, "nvme" },
    { Personality::UsbGeneric, "usb-generic" },
    { Personality::Raid, "raid" },
};

// Expects the bus in lower case, as FromJson makes it. An unknown or empty bus counts as Ata, so
// an entry with neither bus nor personality ends up as Ata on "sata".
Personality DefaultPersonality(const QString& bus)
{
    if (bus == QLatin1String("sas") || bus == QLatin1String("scsi"))
        return Personality::Scsi;
    if (bus == QLatin1String("nvme"))
        return Personality::Nvme;
    if (bus == QLatin1String("usb"))
        return Personality::UsbGeneric;
    if (bus == QLatin1String("raid"))
        return Personality::Raid;
    return Personality::Ata;
}

// Fills in a bus the entry left out. It is not an exact inverse of DefaultPersonality: Sat gives
// "sas", but "sas" alone leads back to Scsi.
QString DefaultBus(Personality personality)
{
    switch (personality) {
    case Personality::Ata:
        return QStringLiteral("sata");
    case Personality::Sat:
    case Personality::Scsi:
        return QStringLiteral("sas");
    case Personality::Nvme:
        return QStringLiteral("nvme");
    case Personality::UsbGeneric:
        return QStringLiteral("usb");
    case Personality::Raid:
        return QStringLiteral("raid");
    }
    return QStringLiteral("sata");
}

// A capability is either a boolean or an object of settings (present = supported,
// unless it says "supported": false).
bool Enabled(const QJsonValue& value, bool fallback = false)
{
    if (value.isBool())
        return value.toBool();
    if (value.isObject())
        return value.toObject().value("supported").toBool(true);
    // A missing key or a value of another type lands here, so "tcg": 1 leaves that capability at
    // its fallback instead of turning it on.
    return fallback;
}

// Reads a byte pattern from a hex string. Qt's fromHex skips characters that are not hex digits,
// so "DE AD" gives two bytes. A value that is no string, or a string without hex digits, takes the
// fallback, so the result is empty only if the fallback is.
std::vector<uint8_t> ParseHexBytes(const QJsonValue& value, std::vector<uint8_t> fallback)
{
    if (!value.isString())
        return fallback;
    const QByteArray bytes = QByteArray::fromHex(value.toString().toLatin1());
    if (bytes.isEmpty())
        return fallback;
    return { bytes.begin(), bytes.end() };
}

// Attributes a drive reports when the description names none (ids per common practice
// of ATA SMART attribute tables: reallocated, power-on hours, power cycles, temperature...).
std::vector<SmartAttributeSpec> DefaultAttributes(const DriveSpec::Smart& smart)
{
    // At 35 degrees the temperature entry gets value 65 and raw 35. The cap at 99 keeps the value
    // from falling below 1, and a negative temperature reports raw 0 because raw is unsigned.
    return {
        { 0x01, 0x000F, 100, 100, 6, 0 },
        { 0x05, 0x0033, 100, 100, 10, 0 },
        { 0x09, 0x0032, 100, 100, 0, smart.powerOnHours },
        { 0x0C, 0x0032, 100, 100, 0, 42 },
        { 0xC2, 0x0022, static_cast<uint8_t>(100 - std::min(smart.temperatureC, 99)), 50, 0,
          static_cast<uint64_t>(std::max(smart.temperatureC, 0)) },
        { 0xC5, 0x0012, 100, 100, 0, 0 },
    };
}

// Missing text keys become empty strings and missing arrays become empty lists. Offsets and
// lengths are not compared with the drive's size or with other partitions here.
PartitionSpec ParsePartition(const QJsonObject& object)
{
    PartitionSpec partition;
    partition.offset = Json::ToU64(object.value("offset"));
    partition.length = Json::ToU64(object.value("length"));
    partition.volumeGuid = object.value("volumeGuid").toString();
    for (const QJsonValue& letter : object.value("letters").toArray())
        partition.letters << letter.toString();
    for (const QJsonValue& folder : object.value("mountFolders").toArray())
        partition.mountFolders << folder.toString();
    partition.folder = object.value("folder").toString();
    partition.fileSystem = object.value("fileSystem").toString();
    partition.label = object.value("label").toString();
    partition.raw = object;
    return partition;
}

} // namespace

QString DriveSpec::PersonalityName(Personality personality)
{
    for (const auto& entry : kPersonalities)
        if (entry.personality == personality)
            return QString::fromLatin1(entry.name);
    return {};
}

// The match is case-sensitive, so "ATA" is unknown here, whereas the bus is lowercased before it
// is used.
std::optional<Personality> DriveSpec::ParsePersonality(const QString& name)
{
    for (const auto& entry : kPersonalities)
        if (name == QLatin1String(entry.name))
            return entry.personality;
    return std::nullopt;
}

// Failures go through `fail`, which writes the reason only if the caller passed a string. On
// success `error` is left untouched.
std::optional<DriveSpec> DriveSpec::FromJson(const QJsonObject& entry, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<DriveSpec> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    DriveSpec spec;
    spec.raw = entry;
    spec.kind = entry.value("kind").toString() == QLatin1String("real") ? Kind::Real : Kind::Emulated;
    // -1 stands for a missing number; ListFromJson later replaces it with the entry's position.
    spec.number = entry.value("number").toInt(-1);
    spec.bus = entry.value("bus").toString().toLower();
    // A named personality wins over the bus. An unknown one fails the entry, while an unknown bus
    // falls back to Ata.
    if (entry.contains("personality")) {
        const auto personality = ParsePersonality(entry.value("personality").toString());
        if (!personality)
            return fail(QStringLiteral("unknown personality \"%1\"").arg(entry.value("personality").toString()));
        spec.personality = *personality;
    } else {
        spec.personality = DefaultPersonality(spec.bus);
    }
    // This has to follow the personality, since the default bus is derived from it.
    if (spec.bus.isEmpty())
        spec.bus = DefaultBus(spec.personality);

    spec.vendor
        = entry.value("vendor").toString(spec.personality == Personality::Sat ? QStringLiteral("ATA") : QString());
    spec.model = entry.value("model").toString(QStringLiteral("Emulated Disk"));
    // Number 3 gives EMU00000003. The max keeps the -1 of a missing number out of the padded
    // digits.
    spec.serial = entry.value("serial").toString(
        QStringLiteral("EMU%1").arg(std::max(spec.number, 0), 8, 10, QLatin1Char('0')));
    spec.firmware = entry.value("firmware").toString(QStringLiteral("1.0"));
    spec.image = entry.value("image").toString();
    spec.realPath = entry.value("path").toString();
    spec.logicalSectorSize = static_cast<uint32_t>(Json::ToU64(entry.value("logicalSectorSize"), 512));
    spec.physicalSectorSize
        = static_cast<uint32_t>(Json::ToU64(entry.value("physicalSectorSize"), spec.logicalSectorSize));
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, but 520 & 519 is 512,
    // so 520 is refused. The lower bound also stops zero, which would pass the bit test and then
    // be a divisor in NativeSectors.
    if (spec.logicalSectorSize < 512 || (spec.logicalSectorSize & (spec.logicalSectorSize - 1)) != 0)
        return fail(
            QStringLiteral("logical sector size %1 is not a power of two of at least 512").arg(spec.logicalSectorSize));
    // With both sizes powers of two and this one not smaller, a physical sector holds a whole
    // number of logical ones, such as 8 for 4096 over 512.
    if (spec.physicalSectorSize < spec.logicalSectorSize
        || (spec.physicalSectorSize & (spec.physicalSectorSize - 1)) != 0)
        return fail(QStringLiteral("physical sector size %1 is not a power of two at least the logical one")
                        .arg(spec.physicalSectorSize));
    // A "sectors" key takes precedence and "sizeBytes" is then ignored: 1000 sectors of 512 bytes
    // give 512000 bytes.
    if (entry.contains("sectors"))
        spec.sizeBytes = Json::ToU64(entry.value("sectors")) * spec.logicalSectorSize;
    else
        spec.sizeBytes = Json::ToU64(entry.value("sizeBytes"));
    // A real drive's entry may leave out the size, so the check covers emulated drives only.
    if (spec.kind == Kind::Emulated && (spec.sizeBytes == 0 || spec.sizeBytes % spec.logicalSectorSize != 0))
        return fail(QStringLiteral("drive size %1 is not a positive multiple of the sector size").arg(spec.sizeBytes));
    spec.rotationRate = static_cast<uint16_t>(Json::ToU64(entry.value("rotationRate"), 1));
    // Read as hexadecimal. Text that does not parse gives 0, the value that stands for no
    // identifier.
    spec.wwn = entry.value("wwn").toString().toULongLong(nullptr, 16);
    spec.removable = entry.value("removable").toBool(spec.personality == Personality::UsbGeneric);
    spec.acsMajor = std::clamp(entry.value("acsMajor").toInt(11), 4, 12);

    const uint64_t native = spec.NativeSectors();
    // Limits above their parent are lowered, not refused, which keeps native >= dcoSectors >=
    // accessibleSectors. With 1000 native sectors, 900 for dcoSectors and 950 for
    // accessibleSectors, both limits end up at 900. A limit that comes out as zero fails the entry
    // below.
    if (entry.contains("dcoSectors"))
        spec.dcoSectors = std::min(native, Json::ToU64(entry.value("dcoSectors")));
    if (entry.contains("accessibleSectors"))
        spec.accessibleSectors
            = std::min(spec.dcoSectors.value_or(native), Json::ToU64(entry.value("accessibleSectors")));
    if ((spec.dcoSectors && *spec.dcoSectors == 0) || (spec.accessibleSectors && *spec.accessibleSectors == 0))
        return fail(QStringLiteral("a capacity limit of zero sectors"));

    const QJsonObject caps = entry.value("capabilities").toObject();
    const QJsonValue security = caps.value("security");
    spec.security.supported = Enabled(security);
    // A bare "security": true skips this block and keeps the struct's defaults, so enhanced erase
    // stays off unless an object asks for it.
    if (security.isObject()) {
        const QJsonObject object = security.toObject();
        spec.security.enhancedErase = object.value("enhancedErase").toBool(false);
        // A missing mode means a new key. Any text other than "crypto" makes the enhanced erase
        // write enhancedPattern instead.
        spec.security.enhancedCrypto
            = object.value("enhancedMode").toString(QStringLiteral("crypto")) == QLatin1String("crypto");
        spec.security.enhancedPattern = ParseHexBytes(object.value("enhancedPattern"), { 0x00 });
        spec.security.normalPattern = ParseHexBytes(object.value("normalPattern"), { 0x00 });
        spec.security.eraseMinutes = static_cast<uint16_t>(Json::ToU64(object.value("eraseMinutes"), 2));
        spec.security.enhancedEraseMinutes
            = static_cast<uint16_t>(Json::ToU64(object.value("enhancedEraseMinutes"), 2));
        spec.security.masterPasswordId = static_cast<uint16_t>(Json::ToU64(object.value("masterPasswordId"), 0xFFFE));
        spec.security.frozen = object.value("frozen").toBool(false);
        spec.security.userPassword = object.value("userPassword").toString();
    }
    const QJsonValue sanitize = caps.value("sanitize");
    // Unlike the other capabilities, an object here must name its methods: "sanitize": {} enables
    // none, while a bare true enables all three. A "supported" key is not consulted.
    if (sanitize.isBool() && sanitize.toBool()) {
        spec.sanitize.crypto = spec.sanitize.block = spec.sanitize.overwrite = true;
    } else if (sanitize.isObject()) {
        const QJsonObject object = sanitize.toObject();
        spec.sanitize.crypto = object.value("crypto").toBool(false);
        spec.sanitize.block = object.value("block").toBool(false);
        spec.sanitize.overwrite = object.value("overwrite").toBool(false);
        spec.sanitize.seconds = object.value("seconds").toDouble(60.0);
    }
    const QJsonValue selfTests = caps.value("selfTests");
    spec.selfTests.supported = Enabled(selfTests, true);
    if (selfTests.isObject()) {
        const QJsonObject object = selfTests.toObject();
        spec.selfTests.conveyance = object.value("conveyance").toBool(true);
        spec.selfTests.shortMinutes = static_cast<uint16_t>(Json::ToU64(object.value("shortMinutes"), 2));
        spec.selfTests.extendedMinutes = static_cast<uint16_t>(Json::ToU64(object.value("extendedMinutes"), 60));
        spec.selfTests.conveyanceMinutes = static_cast<uint16_t>(Json::ToU64(object.value("conveyanceMinutes"), 5));
    }
    spec.tcg = Enabled(caps.value("tcg"));
    spec.hpa = Enabled(caps.value("hpa"), true);
    spec.dco = Enabled(caps.value("dco"));
    spec.amax = Enabled(caps.value("amax"));
    // Trim defaults to on just for rotation rate 1, so the rate has to be parsed before this
    // point.
    spec.trim = Enabled(caps.value("trim"), spec.rotationRate == 1);
    // For a bare "trim": true, toObject() gives an empty object and the default of true applies.
    spec.deterministicZeroAfterTrim = caps.value("trim").toObject().value("deterministicZeroes").toBool(true);
    spec.sctWriteSame = Enabled(caps.value("sctWriteSame"));
    spec.ssp = Enabled(caps.value("ssp"));
    spec.senseData = Enabled(caps.value("senseData"), true);
    spec.logDma = Enabled(caps.value("logDma"), true);
    spec.hostManagedZoned = Enabled(caps.value("hostManagedZoned"));
    spec.hybrid = Enabled(caps.value("hybrid"));
    const QJsonValue depop = caps.value("depopulation");
    // The element count stays 0, meaning unsupported, unless the capability is enabled. A bare
    // true gives 4 elements and 600 seconds.
    if (Enabled(depop)) {
        spec.depopulationElements = static_cast<uint32_t>(Json::ToU64(depop.toObject().value("elements"), 4));
        spec.depopulationSeconds = depop.toObject().value("seconds").toDouble(600);
    }
    spec.dcoLocked = caps.value("dco").toObject().value("locked").toBool(false);
    spec.cryptoErasedReads = entry.value("cryptoErasedReads").toString(QStringLiteral("noise"));
    // Checked here because DriveFactory maps a word it does not know to noise, which would hide a
    // misspelt setting.
    if (!QStringList { "noise", "zeros", "pattern", "mixed" }.contains(spec.cryptoErasedReads))
        return fail(QStringLiteral("unknown cryptoErasedReads \"%1\"").arg(spec.cryptoErasedReads));
    spec.cryptoErasedPattern = ParseHexBytes(entry.value("cryptoErasedPattern"), { 0xDE, 0xAD, 0xBE, 0xEF });
    if (spec.cryptoErasedPattern.empty())
        return fail(QStringLiteral("an empty cryptoErasedPattern"));

    const QJsonObject smart = entry.value("smart").toObject();
    // Support is read from the capabilities, but the values come from the entry's own "smart"
    // object.
    spec.smart.supported = Enabled(caps.value("smart"), true);
    spec.smart.failing = smart.value("failing").toBool(false);
    spec.smart.temperatureC = smart.value("temperature").toInt(35);
    spec.smart.powerOnHours = static_cast<uint32_t>(Json::ToU64(smart.value("powerOnHours"), 1000));
    // Limited before the cast, so 300 becomes 255 instead of wrapping to 44.
    spec.smart.percentUsed = static_cast<uint8_t>(std::min<uint64_t>(255, Json::ToU64(smart.value("percentUsed"))));
    for (const QJsonValue& value : smart.value("attributes").toArray()) {
        const QJsonObject object = value.toObject();
        SmartAttributeSpec attribute;
        attribute.id = static_cast<uint8_t>(Json::ToU64(object.value("id")));
        attribute.flags = static_cast<uint16_t>(Json::ToU64(object.value("flags"), 0x0032));
        attribute.value = static_cast<uint8_t>(Json::ToU64(object.value("value"), 100));
        attribute.worst = static_cast<uint8_t>(Json::ToU64(object.value("worst"), attribute.value));
        attribute.threshold = static_cast<uint8_t>(Json::ToU64(object.value("threshold")));
        attribute.raw = Json::ToU64(object.value("raw")) & 0xFFFFFFFFFFFFull;
        // Id 0 marks an unused slot in an ATA SMART table, so such an entry is dropped.
        if (attribute.id != 0)
            spec.smart.attributes.push_back(attribute);
    }
    // This has to come after the temperature and the power-on hours, which the defaults copy. It
    // also applies when the listed attributes were all dropped for id 0.
    if (spec.smart.attributes.empty())
        spec.smart.attributes = DefaultAttributes(spec.smart);
    if (spec.smart.attributes.size() > 30)
        spec.smart.attributes.resize(30); // the attribute table has 30 slots

    const QJsonObject sat = entry.value("sat").toObject();
    // Any text other than "fixed" selects the descriptor format.
    spec.sat.descriptorSense
        = sat.value("senseFormat").toString(QStringLiteral("descriptor")) != QLatin1String("fixed");
    spec.sat.honoursCkCond = sat.value("ckCond").toBool(true);
    spec.sat.translating = sat.value("translating").toBool(true);

    spec.faults = FaultPlan::FromJson(entry.value("faults").toObject());
    // A freeze may be requested under the security capability or under the faults; the fault plan
    // ends up carrying either one.
    spec.faults.frozenSecurity = spec.faults.frozenSecurity || spec.security.frozen;
    for (const QJsonValue& value : entry.value("partitions").toArray())
        spec.partitions.push_back(ParsePartition(value.toObject()));
    spec.instanceId = entry.value("instanceId").toString();
    spec.parentId = entry.value("parentId").toString();
    return spec;
}

// A bad entry is skipped and the others are still returned, so a filled `error` can come with a
// non-empty list. With several bad entries `error` describes the last one. A document that is
// neither an array nor an object with "drives" gives an empty list and no error.
std::vector<DriveSpec> DriveSpec::ListFromJson(const QJsonDocument& document, QString* error)
{
    const QJsonArray entries = document.isArray() ? document.array() : document.object().value("drives").toArray();
    std::vector<DriveSpec> specs;
    for (int i = 0; i < entries.size(); ++i) {
        QString why;
        auto spec = DriveSpec::FromJson(entries.at(i).toObject(), &why);
        if (!spec) {
            if (error)
                *error = QStringLiteral("drive entry %1: %2").arg(i).arg(why);
            continue;
        }
        // The position counts skipped entries too: if entry 1 fails, an unnumbered entry 2 still
        // becomes drive 2.
        if (spec->number < 0)
            spec->number = i;
        specs.push_back(std::move(*spec));
    }
    return specs;
}

} // namespace emu

/*
 * Turns a drive's fault settings from JSON into a FaultPlan and back, and answers the questions
 * asked of the plan while commands run. FromJson is lenient: a missing or mistyped setting falls
 * back to a default or leaves an optional fault unset, and no error is reported. The helpers in
 * the unnamed namespace come in parse and write pairs that must agree on key names and words. The
 * lookups leave the plan unchanged, except TakeCommandFailure, which uses up a per-command counter
 * that ToJson then writes out as it stands.
 */
#include "emulator/core/FaultPlan.h"

#include "emulator/core/JsonValues.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace emu {

namespace {

// Any other text, including the empty string a missing "failure" key yields, means Abort, so a
// misspelt word still produces a failing command.
FaultPlan::CommandFailure ParseFailure(const QString& text)
{
    if (text == QLatin1String("error"))
        return FaultPlan::CommandFailure::DeviceError;
    if (text == QLatin1String("timeout"))
        return FaultPlan::CommandFailure::Timeout;
    return FaultPlan::CommandFailure::Abort;
}

// The words here must match those ParseFailure tests for, or a plan that is written and read again
// would change its failure kind.
QString FailureName(FaultPlan::CommandFailure failure)
{
    switch (failure) {
    case FaultPlan::CommandFailure::DeviceError:
        return QStringLiteral("error");
    case FaultPlan::CommandFailure::Timeout:
        return QStringLiteral("timeout");
    // Abort leaves the switch for the shared return below, which also gives the function a result
    // for a value outside the enumerators.
    case FaultPlan::CommandFailure::Abort:
        break;
    }
    return QStringLiteral("abort");
}

// An LBA list entry is either a number or {"lba": n, "count": m}.
std::vector<FaultPlan::LbaRange> ParseRanges(const QJsonValue& value)
{
    // A value that is not an array reads as an empty one, so a missing key gives no ranges.
    // Entries keep their order and are neither merged nor sorted; lookups must cope with overlaps.
    std::vector<FaultPlan::LbaRange> ranges;
    for (const QJsonValue& entry : value.toArray()) {
        FaultPlan::LbaRange range;
        if (entry.isObject()) {
            // The second argument makes one sector the fallback count: {"lba": 100} covers just
            // LBA 100.
            range.first = Json::ToU64(entry.toObject().value("lba"));
            range.count = Json::ToU64(entry.toObject().value("count"), 1);
        } else {
            // A bare number sets only the start; the count stays at what LbaRange itself begins
            // with.
            range.first = Json::ToU64(entry);
        }
        // An explicit "count": 0 covers nothing and is dropped here, so it never reaches the
        // lookups.
        if (range.count > 0)
            ranges.push_back(range);
    }
    return ranges;
}

// Each range is written in the object form, even if it was read from a bare number. The casts are
// needed because QJsonValue takes signed 64-bit integers, not unsigned ones.
QJsonArray RangesToJson(const std::vector<FaultPlan::LbaRange>& ranges)
{
    QJsonArray array;
    for (const auto& range : ranges)
        array.append(
            QJsonObject { { "lba", static_cast<qint64>(range.first) }, { "count", static_cast<qint64>(range.count) } });
    return array;
}

// Reads "all" and "ranges" from the same object that holds the fault's other keys, so callers pass
// the whole fault object, not a nested one.
FaultPlan::Sectors ParseSectors(const QJsonObject& object)
{
    FaultPlan::Sectors sectors;
    sectors.all = object.value("all").toBool(false);
    sectors.ranges = ParseRanges(object.value("ranges"));
    return sectors;
}

// Adds its two keys to the caller's object instead of returning a new one, so they sit beside the
// fault's own keys, where ParseSectors looks for them.
void SectorsToJson(const FaultPlan::Sectors& sectors, QJsonObject& object)
{
    object["all"] = sectors.all;
    object["ranges"] = RangesToJson(sectors.ranges);
}

} // namespace

// With "all" false and no ranges nothing matches, so an empty fault object selects no sector
// through this set.
bool FaultPlan::Sectors::Contains(uint64_t lba) const
{
    return all || std::any_of(ranges.begin(), ranges.end(), [lba](const LbaRange& range) {
               return range.Contains(lba);
           });
}

// Listed sectors match whatever the share is; the share then adds a scattered selection of the
// others.
bool FaultPlan::UndeliveredReads::Contains(uint64_t lba) const
{
    if (sectors.Contains(lba))
        return true;
    // Without a share the hash is skipped and the listed sectors alone count.
    if (share <= 0.0)
        return false;
    // The same sectors at every read: a hash of the LBA (splitmix64) against the share.
    uint64_t z = lba + 0x9E3779B97F4A7C15ull;
    // The unsigned products wrap modulo 2^64, which the mixing relies on. Changing a constant or
    // shift would select different sectors for the same share.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly, and scaling by 2^-53 gives a value from 0 up to but
    // not including 1. A share of 0.25 thus picks about a quarter of the LBAs, and a share of 1.0
    // picks all of them.
    return static_cast<double>(z >> 11) * 0x1.0p-53 < share;
}

// An empty list stands for every operation. Otherwise the name must match an entry exactly, case
// included, so the settings have to use the same words the drive passes to EraseByFirmware.
bool FaultPlan::KeptByErasure::Applies(const char* operation) const
{
    return operations.isEmpty() || operations.contains(QString::fromLatin1(operation));
}

// Serves erasesOnlyAccessed as well, since FromJson fills both faults with this one type.
bool FaultPlan::ErasesOnlyWritten::Applies(const char* operation) const
{
    return operations.isEmpty() || operations.contains(QString::fromLatin1(operation));
}

bool FaultPlan::CopiesIntoWritten::Applies(const char* operation) const
{
    return operations.isEmpty() || operations.contains(QString::fromLatin1(operation));
}

// Starts from a default plan and overwrites it key by key. Faults held as optionals are set only
// if their key holds an object: {} switches such a fault on with its fallbacks, while true or a
// number leaves it off.
FaultPlan FaultPlan::FromJson(const QJsonObject& faults)
{
    FaultPlan plan;
    plan.readFailures = ParseRanges(faults.value("readErrors"));
    plan.writeFailures = ParseRanges(faults.value("writeErrors"));
    for (const QJsonValue& entry : faults.value("failCommands").toArray()) {
        const QJsonObject object = entry.toObject();
        FailingCommand command;
        command.bus = object.value("bus").toString(QStringLiteral("ata"));
        command.code = static_cast<uint8_t>(Json::ToU64(object.value("code")));
        // The feature is stored only if the key is present, because an unset feature matches any
        // value in TakeCommandFailure, whereas a stored 0 matches only feature 0.
        if (object.contains("feature"))
            command.feature = static_cast<uint16_t>(Json::ToU64(object.value("feature")));
        command.failure = ParseFailure(object.value("failure").toString());
        // Without "times" the count is -1, which means the command fails without limit; 0 makes an
        // entry that never fires.
        command.remaining = object.value("times").toInt(-1);
        plan.failingCommands.push_back(command);
    }
    if (faults.value("removeDuring").isObject()) {
        const QJsonObject object = faults.value("removeDuring").toObject();
        // An empty object means removal during "any" operation at half its progress.
        plan.removalDuring = RemovalDuring { object.value("operation").toString(QStringLiteral("any")),
                                             object.value("atProgress").toDouble(0.5) };
    }
    plan.frozenSecurity = faults.value("frozen").toBool(false);
    plan.shortTransferBytes = Json::ToU64(faults.value("shortTransferBytes"));
    plan.lostTailSectors = Json::ToU64(faults.value("lostTailSectors"));
    plan.slowSecondsPerMiB = faults.value("slowSecondsPerMiB").toDouble(0.0);
    // The codes go into a set, so duplicates collapse.
    for (const QJsonValue& page : faults.value("wrongPageCodes").toArray())
        plan.wrongPageCodes.insert(static_cast<uint32_t>(Json::ToU64(page)));
    for (const QJsonValue& operation : faults.value("failOperations").toArray())
        plan.failingOperations << operation.toString();
    // Tests for the key rather than the value, so that a reported size of 0 stays distinct from no
    // override.
    if (faults.contains("reportedSectors"))
        plan.reportedSectors = Json::ToU64(faults.value("reportedSectors"));
    plan.hiddenAreasReturn = faults.value("hiddenAreasReturn").toBool(false);
    if (faults.value("droppedWrites").isObject()) {
        const QJsonObject object = faults.value("droppedWrites").toObject();
        plan.droppedWrites = DroppedWrites { ParseSectors(object), Json::ToU64(object.value("everyNth")),
                                             object.value("cached").toBool(false) };
    }
    if (faults.value("stuckReads").isObject())
        plan.stuckReads = ParseSectors(faults.value("stuckReads").toObject());
    if (faults.value("undeliveredReads").isObject()) {
        const QJsonObject object = faults.value("undeliveredReads").toObject();
        // The clamp keeps the share a fraction: 1.7 becomes 1.0 and -0.2 becomes 0.0.
        plan.undeliveredReads
            = UndeliveredReads { ParseSectors(object), std::clamp(object.value("share").toDouble(0.0), 0.0, 1.0),
                                 object.value("afterErasure").toBool(false) };
    }
    if (faults.value("keptByErasure").isObject()) {
        const QJsonObject object = faults.value("keptByErasure").toObject();
        KeptByErasure kept;
        for (const QJsonValue& operation : object.value("operations").toArray())
            kept.operations << operation.toString();
        kept.sectors = ParseSectors(object);
        plan.keptByErasure = kept;
    }
    // Both keys share one layout, so one loop parses them, with each name paired to the plan
    // member it fills. The list compiles only while both members have the same type.
    for (const auto& [key, scope] : { std::pair { "erasesOnlyWritten", &plan.erasesOnlyWritten },
                                      std::pair { "erasesOnlyAccessed", &plan.erasesOnlyAccessed } }) {
        if (!faults.value(QLatin1String(key)).isObject())
            continue;
        ErasesOnlyWritten only;
        const QJsonObject object = faults.value(QLatin1String(key)).toObject();
        for (const QJsonValue& operation : object.value("operations").toArray())
            only.operations << operation.toString();
        only.noise = object.value("noise").toBool(false);
        only.reach = std::clamp(object.value("reach").toDouble(0.0), 0.0, 1.0);
        *scope = only;
    }
    if (faults.value("copiesIntoWritten").isObject()) {
        const QJsonObject object = faults.value("copiesIntoWritten").toObject();
        CopiesIntoWritten copies;
        for (const QJsonValue& operation : object.value("operations").toArray())
            copies.operations << operation.toString();
        // A record has at least one sector: "record": 0 becomes 1, and a missing key gives 64.
        copies.record = std::max<uint64_t>(1, Json::ToU64(object.value("record"), 64));
        plan.copiesIntoWritten = copies;
    }
    return plan;
}

// Plain settings are written even at their defaults, but optional faults only when set, since the
// presence of their key is what switches them on in FromJson.
QJsonObject FaultPlan::ToJson() const
{
    QJsonObject faults;
    faults["readErrors"] = RangesToJson(readFailures);
    faults["writeErrors"] = RangesToJson(writeFailures);
    QJsonArray commands;
    for (const auto& command : failingCommands) {
        QJsonObject object { { "bus", command.bus },
                             { "code", command.code },
                             { "failure", FailureName(command.failure) },
                             { "times", command.remaining } };
        if (command.feature)
            object["feature"] = *command.feature;
        commands.append(object);
    }
    faults["failCommands"] = commands;
    if (removalDuring)
        faults["removeDuring"]
            = QJsonObject { { "operation", removalDuring->operation }, { "atProgress", removalDuring->atProgress } };
    faults["frozen"] = frozenSecurity;
    faults["shortTransferBytes"] = static_cast<qint64>(shortTransferBytes);
    faults["lostTailSectors"] = static_cast<qint64>(lostTailSectors);
    faults["slowSecondsPerMiB"] = slowSecondsPerMiB;
    QJsonArray pages;
    for (uint32_t page : wrongPageCodes)
        pages.append(static_cast<qint64>(page));
    faults["wrongPageCodes"] = pages;
    faults["failOperations"] = QJsonArray::fromStringList(failingOperations);
    if (reportedSectors)
        faults["reportedSectors"] = static_cast<qint64>(*reportedSectors);
    faults["hiddenAreasReturn"] = hiddenAreasReturn;
    if (droppedWrites) {
        QJsonObject object;
        SectorsToJson(droppedWrites->sectors, object);
        object["everyNth"] = static_cast<qint64>(droppedWrites->everyNth);
        object["cached"] = droppedWrites->cached;
        faults["droppedWrites"] = object;
    }
    if (stuckReads) {
        QJsonObject object;
        SectorsToJson(*stuckReads, object);
        faults["stuckReads"] = object;
    }
    if (undeliveredReads) {
        QJsonObject object;
        SectorsToJson(undeliveredReads->sectors, object);
        object["share"] = undeliveredReads->share;
        object["afterErasure"] = undeliveredReads->afterErasure;
        faults["undeliveredReads"] = object;
    }
    if (keptByErasure) {
        QJsonObject object;
        SectorsToJson(keptByErasure->sectors, object);
        object["operations"] = QJsonArray::fromStringList(keptByErasure->operations);
        faults["keptByErasure"] = object;
    }
    if (erasesOnlyWritten)
        faults["erasesOnlyWritten"]
            = QJsonObject { { "operations", QJsonArray::fromStringList(erasesOnlyWritten->operations) } };
    if (erasesOnlyAccessed)
        faults["erasesOnlyAccessed"]
            = QJsonObject { { "operations", QJsonArray::fromStringList(erasesOnlyAccessed->operations) },
                            { "noise", erasesOnlyAccessed->noise },
                            { "reach", erasesOnlyAccessed->reach } };
    if (copiesIntoWritten)
        faults["copiesIntoWritten"]
            = QJsonObject { { "operations", QJsonArray::fromStringList(copiesIntoWritten->operations) },
                            { "record", static_cast<qint64>(copiesIntoWritten->record) } };
    return faults;
}

// Returns the lowest LBA of the request that lies in any range, or nothing. For ranges 100 to 109
// and 50 to 53 and a request of 60 sectors from LBA 52, the hits are 100 and 52, so the result is
// 52.
std::optional<uint64_t> FaultPlan::FirstHit(const std::vector<LbaRange>& ranges, uint64_t lba, uint64_t count)
{
    std::optional<uint64_t> first;
    for (const auto& range : ranges) {
        // Both spans exclude their end: a range of 10 sectors from LBA 100 does not touch a
        // request starting at 110. An empty request hits nothing.
        if (count == 0 || range.first >= lba + count || range.first + range.count <= lba)
            continue;
        // A range that begins before the request is hit at the request's own first sector, so the
        // result never lies below lba.
        const uint64_t hit = std::max(range.first, lba);
        // Ranges come in any order, so the search goes through all of them and keeps the smallest
        // hit instead of stopping at the first.
        if (!first || hit < *first)
            first = hit;
    }
    return first;
}

std::optional<uint64_t> FaultPlan::FailingRead(uint64_t lba, uint64_t count) const
{
    return FirstHit(readFailures, lba, count);
}

std::optional<uint64_t> FaultPlan::FailingWrite(uint64_t lba, uint64_t count) const
{
    return FirstHit(writeFailures, lba, count);
}

// Asking has a side effect: a match uses up one of the entry's counted failures, so call it once
// per command executed. The first matching entry in list order wins, and one call touches no
// other.
std::optional<FaultPlan::CommandFailure> FaultPlan::TakeCommandFailure(const QString& bus, uint8_t code,
                                                                       uint16_t feature)
{
    for (auto& command : failingCommands) {
        // An entry at 0 is spent but stays in the list; skipping it lets a later entry for the
        // same command take over. With "times" 2 for error, then an unlimited timeout, the command
        // gives error, error, then timeout from there on.
        if (command.bus != bus || command.code != code || command.remaining == 0)
            continue;
        if (command.feature && *command.feature != feature)
            continue;
        // Negative counts are left alone, which is what makes -1 unlimited.
        if (command.remaining > 0)
            --command.remaining;
        return command.failure;
    }
    return std::nullopt;
}

} // namespace emu

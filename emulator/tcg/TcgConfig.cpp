/*
 * Builds the TCG settings of an emulated drive from "capabilities.tcg" in its description. The
 * security subsystem class is settled first, because the defaults for encryption, ComID, ranges,
 * data removal and Block SID depend on it.
 */
#include "emulator/tcg/TcgConfig.h"

#include "emulator/core/JsonValues.h"

#include <QCryptographicHash>
#include <QJsonObject>

namespace emu::Tcg {

namespace {

// Without a PIN in the description, the drive derives one from its serial number, so each
// emulated drive has its own and none is built in.
QByteArray DerivedPin(const DriveSpec& spec, const char* what)
{
    // The label keeps the MSID and PSID of one drive apart. The same serial number gives the same
    // PINs on every run, and a changed one changes both.
    const QByteArray digest = QCryptographicHash::hash(spec.serial.toUtf8() + ':' + what, QCryptographicHash::Sha256);
    return digest.toHex().left(32).toUpper();
}

} // namespace

Config Config::FromSpec(const DriveSpec& spec)
{
    Config c;
    const QJsonObject tcg = spec.raw.value("capabilities").toObject().value("tcg").toObject();
    const QString ssc = tcg.value("ssc").toString(QStringLiteral("opal2"));
    // Names not matched here, "opal2" included, leave the member's initial class in place.
    if (ssc == QLatin1String("opal1"))
        c.ssc = Ssc::Opal1;
    else if (ssc == QLatin1String("opal2.02") || ssc == QLatin1String("opal202"))
        c.ssc = Ssc::Opal202;
    else if (ssc == QLatin1String("pyrite2"))
        c.ssc = Ssc::Pyrite2;
    else if (ssc == QLatin1String("enterprise"))
        c.ssc = Ssc::Enterprise;
    c.mediaEncryption = tcg.value("mediaEncryption").toBool(c.ssc != Ssc::Pyrite2);
    c.msid = tcg.contains("msid") ? tcg.value("msid").toString().toUtf8() : DerivedPin(spec, "msid");
    c.psid = tcg.contains("psid") ? tcg.value("psid").toString().toUtf8() : DerivedPin(spec, "psid");
    c.baseComId
        = static_cast<uint16_t>(Json::ToU64(tcg.value("baseComId"), c.ssc == Ssc::Enterprise ? 0x07FE : 0x1000));
    c.ranges = static_cast<uint32_t>(
        std::min<uint64_t>(Json::ToU64(tcg.value("ranges"), c.ssc == Ssc::Pyrite2 ? 0 : 8), 64));
    c.discoveryPadding = static_cast<uint32_t>(std::min<uint64_t>(Json::ToU64(tcg.value("discoveryPadding")), 60000));
    // Must follow mediaEncryption: Pyrite 2 defaults to no encryption and so to 02h, Opal 2.02 to
    // 04h.
    const uint8_t defaultDrm
        = c.ssc == Ssc::Pyrite2 || c.ssc == Ssc::Opal202 ? (c.mediaEncryption ? 0x04 : 0x02) : 0x00;
    c.dataRemovalMechanisms = static_cast<uint8_t>(Json::ToU64(tcg.value("dataRemovalMechanisms"), defaultDrm) & 0x3F);
    c.blockSid = tcg.value("blockSid").toBool(c.ssc == Ssc::Opal202 || c.ssc == Ssc::Pyrite2);
    return c;
}

} // namespace emu::Tcg

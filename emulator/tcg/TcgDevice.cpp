/*
 * Answers the TCG commands of an emulated drive and keeps the locking state they change. Send
 * unpacks a packet into tokens, runs the method they call and leaves the framed reply in pending_,
 * which a later Receive hands out. Packets with two zero session numbers go to the session
 * manager, which opens the one session; the others must match that session and reach the table and
 * SP methods through Dispatch. Those methods work on shared PINs, ranges and SP state, saved after
 * each successful call, and BlocksAccess judges reads and writes of the medium by the same ranges.
 */
#include "emulator/tcg/TcgDevice.h"

#include "emulator/tcg/TcgPacket.h"
#include "emulator/tcg/TcgUid.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEmuTcg, "emu.tcg")

namespace emu::Tcg {

namespace {

constexpr uint8_t kProtocolTcg = 0x01;
constexpr uint8_t kProtocolComIdManagement = 0x02;
constexpr uint16_t kDiscoveryComId = 0x0001;
// Discovery announces these two counts, Set accepts that many Admin and User PIN rows, and
// RevertSp erases that many PINs. All three have to use the same numbers, or a host is told of
// authorities it cannot set up.
constexpr uint32_t kAdmins = 4;
constexpr uint32_t kUsers = 8;

// A number repeats across tables (3 is PIN, RangeStart and EncryptSupport), so an entry has a
// meaning only together with a Table.
struct ColumnName {
    uint32_t column;
    const char* name;
};

// Column names as Enterprise hosts spell them; Opal hosts use the numbers.
constexpr ColumnName kColumnNames[] = {
    { 1, "Enable" },
    { 2, "Done" },
    { 3, "PIN" },
    { 3, "RangeStart" },
    { 4, "RangeLength" },
    { 5, "ReadLockEnabled" },
    { 6, "WriteLockEnabled" },
    { 7, "ReadLocked" },
    { 8, "WriteLocked" },
    { 9, "LockOnReset" },
    { 10, "ActiveKey" },
    { 6, "LifeCycle" },
    { 2, "Version" },
    { 3, "EncryptSupport" },
    { 4, "MaxRanges" },
    { 1, "ActiveDataRemovalMechanism" },
};

// Get and Set switch on this to pick the columns and the access rules; both refuse Other.
enum class Table { CPin, Sp, LockingInfo, Locking, MbrControl, DataRemoval, Other };

// The upper 32 bits of a UID select the table and the lower 32 the row: 0x0000080200030001 shifted
// right by 32 gives 0x802, which is Locking.
Table TableOf(uint64_t object)
{
    switch (object >> 32) {
    case 0x0000000B:
        return Table::CPin;
    case 0x00000205:
        return Table::Sp;
    case 0x00000801:
        return Table::LockingInfo;
    case 0x00000802:
        return Table::Locking;
    case 0x00000803:
        return Table::MbrControl;
    case 0x00001101:
        return Table::DataRemoval;
    default:
        return Table::Other;
    }
}

// A number is taken as it is, a text is looked up in kColumnNames, and anything else gives
// nullopt. Set refuses the call on nullopt, while Get keeps its default bound.
std::optional<uint32_t> ColumnOf(const Value& v, Table table)
{
    if (v.IsUint())
        return static_cast<uint32_t>(v.uint);
    if (!v.IsBytes())
        return std::nullopt;
    const std::string name = v.Text();
    for (const auto& c : kColumnNames) {
        if (name != c.name)
            continue;
        // "PIN" and "RangeStart" share a number; take the one of this table.
        if ((table == Table::CPin) != (std::string(c.name) == "PIN") && c.column == 3)
            continue;
        return c.column;
    }
    return std::nullopt;
}

// The way back from ColumnOf, needed when a host asked by name. Without a fitting name it returns
// nullptr and Get writes the number instead.
const char* NameOf(uint32_t column, Table table)
{
    for (const auto& c : kColumnNames) {
        if (c.column != column)
            continue;
        const std::string name = c.name;
        // The number alone is ambiguous, so the table decides. Column 3 on Locking meets "PIN"
        // first, which is rejected, and then "RangeStart", which fits; on LockingInfo both are
        // passed over until "EncryptSupport".
        const bool fits = (table == Table::CPin && name == "PIN") || (table == Table::Sp && name == "LifeCycle")
            || (table == Table::LockingInfo && (name == "Version" || name == "EncryptSupport" || name == "MaxRanges"))
            || (table == Table::MbrControl && (name == "Enable" || name == "Done"))
            || (table == Table::DataRemoval && name == "ActiveDataRemovalMechanism")
            || (table == Table::Locking && column >= 3 && name != "PIN" && name != "EncryptSupport"
                && name != "MaxRanges" && name != "LifeCycle");
        if (fits)
            return c.name;
    }
    return nullptr;
}

// The named parameter `number` / `text`, if given.
const Value* Named(const std::vector<Value>& params, uint64_t number, const char* text)
{
    // The first match wins if a name is given twice. The result points into params, so it must not
    // outlive them.
    for (const auto& p : params)
        if (p.IsNamed() && p.items[0].NameIs(number, text))
            return &p.items[1];
    return nullptr;
}

// Writes big-endian, most significant byte first: width 2 and value 0x1000 give 0x10, 0x00. The
// buffer must already reach to offset + width, as nothing is grown here, and higher bits that do
// not fit the width are dropped.
void Put(std::vector<uint8_t>& b, size_t offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i)
        b[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// Builds a descriptor with a 4-byte header and a zeroed body. The length byte counts the body
// alone and so cannot exceed 255. Callers index from the start of the header, which makes f[4] the
// first body byte.
std::vector<uint8_t> Feature(uint16_t code, uint8_t version, size_t length)
{
    std::vector<uint8_t> f(4 + length, 0);
    Put(f, 0, 2, code);
    f[2] = version;
    f[3] = static_cast<uint8_t>(length);
    return f;
}

} // namespace

TcgDevice::TcgDevice(Config config, std::shared_ptr<Medium> medium)
    : config_(std::move(config))
    , medium_(std::move(medium))
{
    // The medium argument has been moved from by now, so the path has to come from medium_.
    statePath_ = medium_->ImagePath() + QStringLiteral(".tcg.json");
    // Must come before Load(), which returns early when there is no state file and otherwise
    // overlays its entries on the PINs and ranges created here.
    Factory();
    Load();
}

// Creates or replaces the entry of an authority. The salt is drawn anew on each call, so the same
// PIN hashes differently for two authorities and entries cannot be compared with each other; use
// PinIs().
void TcgDevice::SetPin(uint64_t authority, const QByteArray& pin)
{
    PinHash h;
    h.salt.resize(16);
    for (auto& b : h.salt)
        b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    h.hash = QCryptographicHash::hash(h.salt + pin, QCryptographicHash::Sha256);
    pins_[authority] = h;
}

// Hashes the offered PIN with the stored salt and compares the results. An authority without an
// entry matches nothing, not even an empty PIN.
bool TcgDevice::PinIs(uint64_t authority, const QByteArray& pin) const
{
    const auto it = pins_.find(authority);
    return it != pins_.end()
        && QCryptographicHash::hash(it->second.salt + pin, QCryptographicHash::Sha256) == it->second.hash;
}

void TcgDevice::Load()
{
    QFile file(statePath_);
    // A missing file is the normal case for a new drive: the factory state set up before stays in
    // force. The same goes for a file that does not parse, since that yields an empty object.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    if (state.isEmpty())
        return;
    // A missing entry keeps the factory value; a number other than kManufactured counts as
    // inactive.
    const int life = state.value("lockingSp").toInt(lockingSpState_);
    lockingSpState_ = life == kManufactured ? kManufactured : kManufacturedInactive;
    const QJsonObject pins = state.value("pins").toObject();
    for (auto it = pins.begin(); it != pins.end(); ++it) {
        const QJsonObject pin = it.value().toObject();
        // Keys are authority UIDs in hexadecimal, as Save() writes them. Entries replace factory
        // PINs of the same authority, and factory PINs the file does not name remain.
        pins_[it.key().toULongLong(nullptr, 16)]
            = PinHash { QByteArray::fromHex(pin.value("salt").toString().toLatin1()),
                        QByteArray::fromHex(pin.value("hash").toString().toLatin1()) };
    }
    pins_.erase(Uid::Psid);
    SetPin(Uid::Psid, config_.psid); // the label's PSID is the drive description's
    const QJsonArray ranges = state.value("ranges").toArray();
    // Entries are matched by position, 0 being the global range. If the file holds 9 entries and
    // the drive now has 4 ranges, the first 5 are read and the rest ignored; with more ranges than
    // entries the extra ones keep their defaults.
    for (int i = 0; i < ranges.size() && i < static_cast<int>(ranges_.size()); ++i) {
        const QJsonObject r = ranges.at(i).toObject();
        Range& range = ranges_[static_cast<size_t>(i)];
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
        range.start = static_cast<uint64_t>(r.value("start").toDouble());
        range.length = static_cast<uint64_t>(r.value("length").toDouble());
        range.readLockEnabled = r.value("readLockEnabled").toBool();
        range.writeLockEnabled = r.value("writeLockEnabled").toBool();
        range.readLocked = r.value("readLocked").toBool();
        range.writeLocked = r.value("writeLocked").toBool();
        // Defaults to true, so an entry without this key locks again at the next power cycle.
        range.lockOnReset = r.value("lockOnReset").toBool(true);
    }
    mbrEnable_ = state.value("mbrEnable").toBool();
    activeRemoval_ = static_cast<uint8_t>(state.value("dataRemoval").toInt(activeRemoval_));
    // Has to be last, as it works on the flags just read: a range saved while unlocked, but with
    // readLockEnabled and lockOnReset set, comes up read locked.
    OnPowerCycle(); // loading is a power-on
}

// Stores salts and hashes, not the PINs themselves. The PSID is left out because Load() takes it
// from the configuration, and mbrDone_ because a power cycle clears it anyway.
void TcgDevice::Save() const
{
    QJsonObject pins;
    for (const auto& [authority, pin] : pins_)
        if (authority != Uid::Psid)
            pins[QString::number(authority, 16)] = QJsonObject { { "salt", QString::fromLatin1(pin.salt.toHex()) },
                                                                 { "hash", QString::fromLatin1(pin.hash.toHex()) } };
    QJsonArray ranges;
    // The order matters: Load() assigns the entries back by index.
    for (const auto& r : ranges_)
        ranges.append(QJsonObject { { "start", static_cast<double>(r.start) },
                                    { "length", static_cast<double>(r.length) },
                                    { "readLockEnabled", r.readLockEnabled },
                                    { "writeLockEnabled", r.writeLockEnabled },
                                    { "readLocked", r.readLocked },
                                    { "writeLocked", r.writeLocked },
                                    { "lockOnReset", r.lockOnReset } });
    const QJsonObject state { { "lockingSp", lockingSpState_ },
                              { "pins", pins },
                              { "ranges", ranges },
                              { "mbrEnable", mbrEnable_ },
                              { "dataRemoval", activeRemoval_ } };
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so a write that
    // fails halfway leaves the previous state readable.
    QSaveFile file(statePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(state).toJson()) < 0 || !file.commit())
        qCWarning(lcEmuTcg) << "could not save the TCG state";
}

// Resets the state in memory, and neither erases the medium nor saves. Revert() does the erasing
// itself and SessionCall() saves once the method has succeeded. Session numbers keep counting
// across a reset.
void TcgDevice::Factory()
{
    pins_.clear();
    SetPin(Uid::Sid, config_.msid);
    SetPin(Uid::Psid, config_.psid);
    // Index 0 is the global range and 1 to config_.ranges are the others; RangeIndex(),
    // EraseRange() and BlocksAccess() rely on this layout.
    ranges_.assign(1 + config_.ranges, Range {});
    mbrEnable_ = mbrDone_ = false;
    session_.reset();
    pending_.clear();
    if (config_.ssc == Ssc::Enterprise) {
        lockingSpState_ = kManufactured; // Enterprise locking is always there; bands start unlocked
        // The bound is inclusive because BandMaster0 belongs to the global range: 8 bands need 9
        // band masters.
        for (uint32_t i = 0; i <= config_.ranges; ++i)
            SetPin(Uid::BandMaster0 + i, config_.msid);
        SetPin(Uid::EraseMaster, config_.msid);
    } else {
        lockingSpState_ = kManufacturedInactive;
    }
    activeRemoval_ = 0;
    // The lowest supported mechanism becomes the active one: 0x24 has bits 2 and 5 set, so 2 is
    // chosen. With no bit set it stays 0.
    for (uint8_t bit = 0; bit < 6; ++bit)
        if (config_.dataRemovalMechanisms & (1u << bit)) {
            activeRemoval_ = bit;
            break;
        }
}

// The Locking SP has a different UID on Enterprise drives, so code shared by all classes must
// compare with this and not with Uid::LockingSp.
uint64_t TcgDevice::LockingSpUid() const
{
    return config_.ssc == Ssc::Enterprise ? Uid::EnterpriseLockingSp : Uid::LockingSp;
}

bool TcgDevice::OnLockingSp() const
{
    return session_ && session_->sp == LockingSpUid();
}

// Lays descriptors one after another behind a 48-byte header. Nothing here depends on a session,
// so a host can ask before it opens one.
std::vector<uint8_t> TcgDevice::Level0Discovery() const
{
    std::vector<uint8_t> d(48, 0);
    Put(d, 4, 4, 1); // data structure revision
    auto add = [&d](const std::vector<uint8_t>& f) {
        d.insert(d.end(), f.begin(), f.end());
    };

    auto tper = Feature(0x0001, 0x10, 12);
    tper[4] = 0x11; // synchronous protocol, streaming
    add(tper);

    auto locking = Feature(0x0002, 0x10, 12);
    bool anyLocked = false;
    // A lock bit counts only together with its enable bit, the same rule BlocksAccess() applies.
    // One range locked for either reading or writing is enough.
    for (const auto& r : ranges_)
        anyLocked = anyLocked || (r.readLockEnabled && r.readLocked) || (r.writeLockEnabled && r.writeLocked);
    uint8_t flags = 0x01; // locking supported
    if (LockingActive())
        flags |= 0x02;
    if (LockingActive() && anyLocked)
        flags |= 0x04;
    if (config_.mediaEncryption)
        flags |= 0x08;
    if (mbrEnable_)
        flags |= 0x10;
    if (mbrDone_)
        flags |= 0x20;
    locking[4] = flags;
    add(locking);

    if (config_.ssc == Ssc::Opal2 || config_.ssc == Ssc::Opal202) {
        auto geometry = Feature(0x0003, 0x10, 28);
        geometry[4] = 0x01;
        Put(geometry, 8, 4, medium_->LogicalSectorSize());
        Put(geometry, 12, 8, std::max<uint32_t>(1, medium_->PhysicalSectorSize() / medium_->LogicalSectorSize()));
        add(geometry);
    }
    // Each class has its own descriptor, and the host learns from it the ComID to use for
    // sessions, the one Send() and Receive() compare with.
    switch (config_.ssc) {
    case Ssc::Enterprise: {
        auto f = Feature(0x0100, 0x10, 12);
        Put(f, 4, 2, config_.baseComId);
        Put(f, 6, 2, 1);
        f[8] = 0x01; // range crossing allowed
        add(f);
        break;
    }
    case Ssc::Opal1: {
        auto f = Feature(0x0200, 0x10, 12);
        Put(f, 4, 2, config_.baseComId);
        Put(f, 6, 2, 1);
        add(f);
        break;
    }
    case Ssc::Opal2:
    case Ssc::Opal202: {
        // Feature descriptor version 1 for Opal 2.00/2.01; version 2, revision 2 for 2.02.
        auto f = Feature(0x0203, config_.ssc == Ssc::Opal202 ? 0x22 : 0x10, 16);
        Put(f, 4, 2, config_.baseComId);
        Put(f, 6, 2, 1);
        Put(f, 9, 2, kAdmins);
        Put(f, 11, 2, kUsers);
        f[13] = 0x00; // initial C_PIN_SID is MSID
        f[14] = 0x00; // and so after a revert
        add(f);
        break;
    }
    case Ssc::Pyrite2: {
        auto f = Feature(0x0303, 0x10, 12);
        Put(f, 4, 2, config_.baseComId);
        Put(f, 6, 2, 1);
        add(f);
        break;
    }
    }
    if (config_.blockSid) {
        auto f = Feature(0x0402, 0x10, 12);
        // Tells the host whether the SID still has its factory PIN: 0x00 while it equals the MSID,
        // 0x01 once it was changed.
        f[4] = PinIs(Uid::Sid, config_.msid) ? 0x00 : 0x01;
        f[5] = 0x01; // cleared by a hardware reset
        add(f);
    }
    if (config_.dataRemovalMechanisms != 0) {
        auto f = Feature(0x0404, 0x10, 32);
        f[6] = config_.dataRemovalMechanisms;
        f[7] = 0x00; // times in units of 2 seconds
        // Each mechanism has a 2-byte time at offset 8 + 2 * bit, so bit 2 lands at offset 12. The
        // value 1 stands for 2 seconds; times of unsupported mechanisms stay 0.
        for (uint8_t bit = 0; bit < 6; ++bit)
            if (config_.dataRemovalMechanisms & (1u << bit))
                Put(f, 8 + 2 * bit, 2, 1);
        add(f);
    }
    // Vendor-unique features, so hosts meet a discovery longer than their first read.
    for (uint32_t left = config_.discoveryPadding, code = 0xC000; left >= 8 && code <= 0xFFFF; ++code) {
        // The body is a multiple of 4 and at most 252, the largest such value its length byte can
        // hold. A padding of 300 gives bodies of 252 and 40 bytes, 256 + 44 with headers. A
        // padding of 10 gives one body of 4, and the 2 bytes left over are dropped.
        const size_t length = std::min<uint32_t>(left - 4, 252) & ~3u;
        add(Feature(static_cast<uint16_t>(code), 0x10, length));
        left -= static_cast<uint32_t>(4 + length);
    }
    // The length field does not count its own 4 bytes, and it can be filled in only after the last
    // descriptor was added.
    Put(d, 0, 4, d.size() - 4);
    return d;
}

// Hands out discovery data or the reply left by the last Send(). A reply is delivered once: after
// it was read, the next call gets an empty packet.
SecurityProtocolHandler::Result TcgDevice::Receive(uint8_t protocol, uint16_t specific, std::span<uint8_t> out,
                                                   size_t& transferred)
{
    std::vector<uint8_t> answer;
    if (protocol == kProtocolTcg && specific == kDiscoveryComId) {
        answer = Level0Discovery();
    } else if (protocol == kProtocolTcg && specific == config_.baseComId) {
        // With nothing pending the host still gets a well-formed packet, just without content.
        answer = pending_.empty() ? EmptyComPacket(config_.baseComId) : pending_;
        if (!pending_.empty() && answer.size() > out.size()) {
            // Too small a buffer: say how much is waiting and keep it (Core 3.3.10.3).
            answer = EmptyComPacket(config_.baseComId);
            // Overwrites the outstanding-data field of the empty packet with the full size of the
            // reply, so the host can come back with a larger buffer.
            Put(answer, 8, 4, pending_.size());
        } else {
            pending_.clear();
        }
    } else if (protocol == kProtocolComIdManagement) {
        return Result::InvalidField;
    } else {
        return Result::UnsupportedProtocol;
    }
    // Discovery data may be cut here. That loses nothing, as its first 4 bytes give the full
    // length and the host can read it again.
    const size_t n = std::min(answer.size(), out.size());
    std::copy_n(answer.begin(), n, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
    // The zero padding counts as transferred, so this is the whole buffer and not the length of
    // the answer.
    transferred = out.size();
    return Result::Ok;
}

// Runs the call before it returns; the reply waits in pending_ for Receive(). Method errors travel
// in that reply as a status, while the result returned here covers only the protocol, the framing
// and the session numbers.
SecurityProtocolHandler::Result TcgDevice::Send(uint8_t protocol, uint16_t specific, std::span<const uint8_t> in)
{
    if (protocol != kProtocolTcg)
        return protocol == kProtocolComIdManagement ? Result::InvalidField : Result::UnsupportedProtocol;
    if (specific != config_.baseComId)
        return Result::InvalidField;
    const auto message = Unframe(in);
    if (!message || message->comId != config_.baseComId)
        return Result::InvalidField;
    const auto tokens = Parse(message->payload);
    if (!tokens) {
        qCWarning(lcEmuTcg) << "malformed token stream";
        return Result::InvalidField;
    }
    // Two zero numbers address the session manager. Otherwise both numbers must be those of the
    // open session, which turns away packets meant for one that has ended. This check also
    // guarantees a session to SessionCall() and the methods under it, which use session_ without
    // testing it.
    if (message->tperSession == 0 && message->hostSession == 0)
        SessionManagerCall(*tokens);
    else if (session_ && message->tperSession == session_->tperNumber && message->hostSession == session_->hostNumber)
        SessionCall(*tokens);
    else
        return Result::InvalidField; // no such session: nothing to answer
    return Result::Ok;
}

// Replaces whatever reply was still waiting, so a host that sends twice without reading gets the
// second reply.
void TcgDevice::Respond(uint32_t tper, uint32_t host, std::vector<uint8_t> payload)
{
    pending_ = Frame(Message { config_.baseComId, tper, host, std::move(payload) });
}

void TcgDevice::SessionManagerCall(const std::vector<Value>& t)
{
    // The session manager answers with a call of its own, hence the Call token and UIDs in front,
    // and with zero session numbers. The params must already be encoded tokens, because they are
    // copied between the list's start and end as they are.
    auto reply = [this](uint64_t method, const std::vector<uint8_t>& params, uint8_t status) {
        Writer w;
        w.Token(TokenByte::Call).Uid(Uid::SessionManager).Uid(method).StartList();
        std::vector<uint8_t> payload = w.Data();
        payload.insert(payload.end(), params.begin(), params.end());
        Writer tail;
        tail.EndList().Status(status);
        payload.insert(payload.end(), tail.Data().begin(), tail.Data().end());
        Respond(0, 0, std::move(payload));
    };
    if (t.size() < 4 || !t[0].IsControl(TokenByte::Call) || t[1].AsUid() != Uid::SessionManager || !t[3].IsList()) {
        // Without a recognizable call there is no method to reply to. Dropping the old reply keeps
        // the host from taking it for the answer to this one.
        pending_.clear();
        return;
    }
    const auto method = t[2].AsUid().value_or(0);
    const auto& params = t[3].items;
    if (method == Uid::Method::Properties) {
        Writer w;
        w.StartList();
        const std::pair<const char*, uint64_t> properties[] = {
            { "MaxComPacketSize", 65536 }, { "MaxResponseComPacketSize", 65536 },
            { "MaxPacketSize", 65516 },    { "MaxIndTokenSize", 65480 },
            { "MaxPackets", 1 },           { "MaxSubpackets", 1 },
            { "MaxMethods", 1 },           { "MaxSessions", 1 },
            { "MaxAuthentications", 2 },   { "MaxTransactionLimit", 1 },
            { "DefSessionTimeout", 0 },
        };
        for (const auto& [name, value] : properties)
            w.StartName().Text(name).Uint(value).EndName();
        w.EndList();
        // What the host said about its own limits is sent back unchanged under name 0.
        if (const Value* host = Named(params, 0, "HostProperties"))
            w.StartName().Uint(0).Value(*host).EndName();
        reply(Uid::Method::Properties, w.Data(), Status::Success);
        return;
    }
    if (method != Uid::Method::StartSession) {
        reply(method, {}, Status::InvalidParameter);
        return;
    }
    if (params.size() < 3 || !params[0].IsUint() || !params[1].AsUid()) {
        reply(Uid::Method::SyncSession, {}, Status::InvalidParameter);
        return;
    }
    const uint32_t host = static_cast<uint32_t>(params[0].uint);
    const uint64_t sp = *params[1].AsUid();
    const bool write = params[2].IsUint() && params[2].uint != 0;
    // There is one session at a time, and a second request leaves the open one untouched. The host
    // has to end it first, unless a revert or a power cycle does.
    if (session_) {
        reply(Uid::Method::SyncSession, {}, Status::NoSessionsAvailable);
        return;
    }
    if (sp != Uid::AdminSp && sp != LockingSpUid()) {
        reply(Uid::Method::SyncSession, {}, Status::InvalidParameter);
        return;
    }
    if (sp == LockingSpUid() && !LockingActive()) {
        reply(Uid::Method::SyncSession, {}, Status::InvalidParameter); // the Locking SP is not activated
        return;
    }
    Session s;
    s.hostNumber = host;
    s.sp = sp;
    s.write = write;
    // Each session starts with this entry, and HasAny() depends on it.
    s.authorities.insert(Uid::Anybody);
    const Value* challenge = Named(params, 0, "HostChallenge");
    const Value* authority = Named(params, 3, "HostSigningAuthority");
    // Signing in at this point is optional. Without an authority the session opens as Anybody, a
    // challenge alone is ignored, and the host can call Authenticate later.
    if (authority) {
        const auto who = authority->AsUid();
        if (!who || !challenge || !CheckPin(*who, challenge->bytes)) {
            qCInfo(lcEmuTcg) << "start session refused: wrong credentials";
            reply(Uid::Method::SyncSession, {}, Status::NotAuthorized);
            return;
        }
        s.authorities.insert(*who);
    }
    // The session is filled in locally and stored last, so a refused request neither opens a
    // session nor uses up a number.
    s.tperNumber = nextTperSession_++;
    session_ = s;
    Writer w;
    w.Uint(host).Uint(s.tperNumber);
    reply(Uid::Method::SyncSession, w.Data(), Status::Success);
}

void TcgDevice::SessionCall(const std::vector<Value>& t)
{
    // Copied up front because Revert() resets session_ through Factory(), and the reply must still
    // carry the old numbers.
    const uint32_t tper = session_->tperNumber;
    const uint32_t host = session_->hostNumber;
    if (!t.empty() && t[0].IsControl(TokenByte::EndOfSession)) {
        session_.reset();
        // The end of a session is answered with the same token, not with a result list and status.
        Respond(tper, host, { TokenByte::EndOfSession });
        return;
    }
    Reply r;
    if (t.size() < 4 || !t[0].IsControl(TokenByte::Call) || !t[1].AsUid() || !t[2].AsUid() || !t[3].IsList())
        r.status = Status::InvalidParameter;
    else
        r = Dispatch(*t[1].AsUid(), *t[2].AsUid(), t[3].items);
    Writer w;
    w.StartList();
    std::vector<uint8_t> payload = w.Data();
    payload.insert(payload.end(), r.results.Data().begin(), r.results.Data().end());
    Writer tail;
    tail.EndList().Status(r.status);
    payload.insert(payload.end(), tail.Data().begin(), tail.Data().end());
    // A method that ends the session still has its result reported, under the numbers saved above.
    if (r.endSession)
        session_.reset();
    // Nothing is written after a refused call. Successful reads save as well, since no distinction
    // is made by method.
    if (r.status == Status::Success)
        Save();
    Respond(tper, host, std::move(payload));
}

// Enterprise drives accept both the common and their own UIDs for Get, Set and Authenticate.
// Activate, RevertSp and GenKey are refused there, and Erase is refused on the other classes.
TcgDevice::Reply TcgDevice::Dispatch(uint64_t object, uint64_t method, const std::vector<Value>& params)
{
    const bool enterprise = config_.ssc == Ssc::Enterprise;
    namespace M = Uid::Method;
    if (method == M::Get || (enterprise && method == M::EnterpriseGet))
        return Get(object, params);
    if (method == M::Set || (enterprise && method == M::EnterpriseSet))
        return Set(object, params);
    if (method == M::Authenticate || (enterprise && method == M::EnterpriseAuthenticate))
        return Authenticate(params);
    if (method == M::Activate && !enterprise)
        return Activate(object);
    if (method == M::Revert)
        return Revert(object);
    if (method == M::RevertSp && !enterprise)
        return RevertSp(params);
    if (method == M::GenKey && !enterprise)
        return GenKey(object);
    if (method == M::Erase && enterprise)
        return Erase(object);
    Reply r;
    r.status = Status::InvalidParameter;
    return r;
}

bool TcgDevice::CheckPin(uint64_t authority, const std::vector<uint8_t>& proof) const
{
    if (authority == Uid::Anybody)
        return true;
    // A User has no PIN until Admin1 sets one, and Admin1 has none until Activate() copies the
    // SID's, so neither can sign in before that.
    if (!pins_.count(authority))
        return false;
    // Authorities of the SP the session is not on cannot sign in to it.
    const bool adminSpAuthority = authority == Uid::Sid || authority == Uid::Psid;
    if (session_ && adminSpAuthority != (session_->sp == Uid::AdminSp))
        return false;
    return PinIs(authority,
                 QByteArray(reinterpret_cast<const char*>(proof.data()), static_cast<qsizetype>(proof.size())));
}

bool TcgDevice::Has(uint64_t authority) const
{
    return session_ && session_->authorities.count(authority) != 0;
}

// Anybody is in the set from the start, so more than one entry means that somebody has signed in.
bool TcgDevice::HasAny() const
{
    return session_ && session_->authorities.size() > 1;
}

// Turns a Locking row into an index of ranges_, or nullopt if the drive has no such row.
std::optional<size_t> TcgDevice::RangeIndex(uint64_t object) const
{
    if (object == Uid::LockingGlobalRange)
        return 0;
    if (config_.ssc == Ssc::Enterprise) {
        // Enterprise bands follow directly on the global row: with 8 bands, global + 8 gives index
        // 8 and global + 9 is refused.
        if (object > Uid::LockingGlobalRange && object <= Uid::LockingGlobalRange + config_.ranges)
            return static_cast<size_t>(object - Uid::LockingGlobalRange);
        return std::nullopt;
    }
    // The other classes number their ranges from LockingRange1, which becomes index 1 since 0 is
    // the global range. With 8 ranges, LockingRange1 + 7 gives 8 and the next row is refused.
    if (object >= Uid::LockingRange1 && object < Uid::LockingRange1 + config_.ranges)
        return static_cast<size_t>(object - Uid::LockingRange1 + 1);
    return std::nullopt;
}

TcgDevice::Reply TcgDevice::Authenticate(const std::vector<Value>& params)
{
    Reply r;
    if (params.empty() || !params[0].AsUid()) {
        r.status = Status::InvalidParameter;
        return r;
    }
    const uint64_t authority = *params[0].AsUid();
    const Value* proof = Named(params, 0, "Challenge");
    // A missing challenge is checked as an empty one, which is enough for Anybody.
    const bool ok = CheckPin(authority, proof ? proof->bytes : std::vector<uint8_t> {});
    // Adds to those already signed in, so one session can hold several authorities. A failed
    // attempt removes none of them.
    if (ok)
        session_->authorities.insert(authority);
    r.results.Uint(ok ? 1 : 0);
    r.status = ok ? Status::Success : Status::NotAuthorized;
    return r;
}

// Collects the whole row first and filters it by the requested columns at the end. Each table
// checks the SP and the sign-in it needs before it puts anything in the row.
TcgDevice::Reply TcgDevice::Get(uint64_t object, const std::vector<Value>& params)
{
    Reply r;
    const Table table = TableOf(object);
    // Without a cell block these bounds select the full row. Both ends are inclusive: columns 3 to
    // 4 of a Locking row give its start and length.
    uint32_t first = 0;
    uint32_t last = 0xFFFF;
    bool textNames = false;
    if (!params.empty() && params[0].IsList()) {
        const auto& cells = params[0].items;
        if (const Value* start = Named(cells, 3, "startColumn")) {
            if (auto c = ColumnOf(*start, table))
                first = *c;
            // The reply follows the form of the request: a startColumn given as text gets column
            // names back, a number gets numbers.
            textNames = start->IsBytes();
        }
        if (const Value* end = Named(cells, 4, "endColumn"))
            if (auto c = ColumnOf(*end, table))
                last = *c;
    }
    std::vector<std::pair<uint32_t, Value>> row;
    auto uint = [](uint64_t v) {
        Value value;
        value.uint = v;
        return value;
    };
    auto bytes = [](const QByteArray& b) {
        Value value;
        value.kind = Value::Kind::Bytes;
        value.bytes.assign(b.begin(), b.end());
        return value;
    };
    const bool adminSp = session_->sp == Uid::AdminSp;
    switch (table) {
    case Table::CPin:
        // The MSID needs no sign-in, because a host has to read it to take ownership of a new
        // drive.
        if (object == Uid::CPinMsid && adminSp) {
            row.emplace_back(3, bytes(config_.msid));
            break;
        }
        r.status = Status::NotAuthorized; // PINs other than MSID are never read back
        return r;
    case Table::Sp:
        if (!adminSp || (object != Uid::AdminSp && object != LockingSpUid())) {
            r.status = Status::InvalidParameter;
            return r;
        }
        row.emplace_back(6, uint(object == Uid::AdminSp ? kManufactured : lockingSpState_));
        break;
    case Table::LockingInfo:
        if (!OnLockingSp()) {
            r.status = Status::InvalidParameter;
            return r;
        }
        row.emplace_back(2, uint(1));
        row.emplace_back(3, uint(config_.mediaEncryption ? 1 : 0));
        row.emplace_back(4, uint(config_.ranges));
        break;
    case Table::Locking: {
        const auto index = RangeIndex(object);
        // The SP and the row are checked before the sign-in, so an unknown row gives
        // InvalidParameter even to a session that has not signed in.
        if (!OnLockingSp() || !index) {
            r.status = Status::InvalidParameter;
            return r;
        }
        if (!HasAny()) {
            r.status = Status::NotAuthorized;
            return r;
        }
        const Range& g = ranges_[*index];
        row.emplace_back(3, uint(g.start));
        // The global range reports the size of the medium instead of its stored length, which
        // Set() does not let a host change.
        row.emplace_back(4, uint(*index == 0 ? medium_->LogicalSectors() : g.length));
        row.emplace_back(5, uint(g.readLockEnabled));
        row.emplace_back(6, uint(g.writeLockEnabled));
        row.emplace_back(7, uint(g.readLocked));
        row.emplace_back(8, uint(g.writeLocked));
        Value reset;
        reset.kind = Value::Kind::List;
        // The column is a list of reset types, not a flag: one entry when the range locks on
        // reset, an empty list when it does not. Set() reads it back by the same rule.
        if (g.lockOnReset)
            reset.items.push_back(uint(0));
        row.emplace_back(9, reset);
        break;
    }
    case Table::MbrControl:
        if (!OnLockingSp() || !HasAny()) {
            r.status = OnLockingSp() ? Status::NotAuthorized : Status::InvalidParameter;
            return r;
        }
        row.emplace_back(1, uint(mbrEnable_));
        row.emplace_back(2, uint(mbrDone_));
        break;
    case Table::DataRemoval:
        if (!adminSp || config_.dataRemovalMechanisms == 0) {
            r.status = Status::InvalidParameter;
            return r;
        }
        row.emplace_back(1, uint(activeRemoval_));
        break;
    case Table::Other:
        r.status = Status::InvalidParameter;
        return r;
    }
    r.results.StartList();
    for (const auto& [column, value] : row) {
        if (column < first || column > last)
            continue;
        r.results.StartName();
        const char* name = textNames ? NameOf(column, table) : nullptr;
        if (name)
            r.results.Text(name);
        else
            r.results.Uint(column);
        r.results.Value(value).EndName();
    }
    r.results.EndList();
    return r;
}

TcgDevice::Reply TcgDevice::Set(uint64_t object, const std::vector<Value>& params)
{
    Reply r;
    // The session must have been opened for writing, whoever has signed in.
    if (!session_->write) {
        r.status = Status::NotAuthorized;
        return r;
    }
    // The cells may come as the named parameter or as a plain list in first place.
    const Value* values = Named(params, 1, "Values");
    if (!values && !params.empty() && params[0].IsList())
        values = &params[0];
    if (!values || !values->IsList()) {
        r.status = Status::InvalidParameter;
        return r;
    }
    const Table table = TableOf(object);
    // All names are resolved before anything changes, so one unknown column refuses the call as a
    // whole. The pointers refer to params, which outlive this function's work.
    std::vector<std::pair<uint32_t, const Value*>> cells;
    for (const auto& cell : values->items) {
        if (!cell.IsNamed()) {
            r.status = Status::InvalidParameter;
            return r;
        }
        const auto column = ColumnOf(cell.items[0], table);
        if (!column) {
            r.status = Status::InvalidParameter;
            return r;
        }
        cells.emplace_back(*column, &cell.items[1]);
    }
    const bool enterprise = config_.ssc == Ssc::Enterprise;
    switch (table) {
    // The row number is kept and the table part exchanged: 0x0000000B00010001 becomes authority
    // 0x0000000900010001.
    case Table::CPin: {
        // C_PIN rows carry their authority's row number, except SID's.
        const uint64_t authority = object == Uid::CPinSid ? Uid::Sid : (object & 0xFFFFFFFFull) | 0x0000000900000000ull;
        bool known = false;
        bool allowed = false;
        if (object == Uid::CPinSid) {
            known = true;
            allowed = session_->sp == Uid::AdminSp && Has(Uid::Sid);
        } else if (enterprise) {
            known = (object >= Uid::CPinBandMaster0 && object <= Uid::CPinBandMaster0 + config_.ranges)
                || object == Uid::CPinEraseMaster;
            allowed = OnLockingSp() && Has(authority);
        } else {
            known = (object >= Uid::CPinAdmin1 && object < Uid::CPinAdmin1 + kAdmins)
                || (object >= Uid::CPinUser1 && object < Uid::CPinUser1 + kUsers);
            // Admin1 may set all of these PINs, while the others may change just their own.
            allowed = OnLockingSp() && (Has(Uid::Admin1) || Has(authority));
        }
        // An unknown row is reported as InvalidParameter, a known one without the right sign-in as
        // NotAuthorized.
        if (!known || !allowed) {
            r.status = known ? Status::NotAuthorized : Status::InvalidParameter;
            return r;
        }
        for (const auto& [column, value] : cells) {
            if (column != 3 || !value->IsBytes()) {
                r.status = Status::InvalidParameter;
                return r;
            }
            SetPin(authority,
                   QByteArray(reinterpret_cast<const char*>(value->bytes.data()),
                              static_cast<qsizetype>(value->bytes.size())));
        }
        qCInfo(lcEmuTcg) << "PIN changed";
        return r;
    }
    case Table::Locking: {
        const auto index = RangeIndex(object);
        // On Enterprise drives each band has its own master with the same index, and the master of
        // one band cannot change another. Elsewhere Admin1 controls all ranges.
        const bool allowed = index && OnLockingSp() && (enterprise ? Has(Uid::BandMaster0 + *index) : Has(Uid::Admin1));
        if (!allowed) {
            r.status = index && OnLockingSp() ? Status::NotAuthorized : Status::InvalidParameter;
            return r;
        }
        // Works on a copy, so a bad cell further on or a failed bounds check leaves the real range
        // as it was.
        Range range = ranges_[*index];
        for (const auto& [column, value] : cells) {
            const bool flag = value->IsUint() && value->uint != 0;
            switch (column) {
            case 3:
            case 4:
                if (*index == 0 || !value->IsUint()) {
                    r.status = Status::InvalidParameter; // the global range spans everything
                    return r;
                }
                (column == 3 ? range.start : range.length) = value->uint;
                break;
            case 5:
                range.readLockEnabled = flag;
                break;
            case 6:
                range.writeLockEnabled = flag;
                break;
            case 7:
                range.readLocked = flag;
                break;
            case 8:
                range.writeLocked = flag;
                break;
            case 9:
                range.lockOnReset = value->IsList() && !value->items.empty();
                break;
            default:
                r.status = Status::InvalidParameter;
                return r;
            }
        }
        // Checked after all cells, so start and length may come in either order. Subtracting
        // instead of adding start and length avoids an overflow: on 1000 sectors, start 900 allows
        // a length of 100 but not 101.
        if (range.start > medium_->LogicalSectors() || range.length > medium_->LogicalSectors() - range.start) {
            r.status = Status::InvalidParameter;
            return r;
        }
        ranges_[*index] = range;
        return r;
    }
    case Table::MbrControl:
        if (!OnLockingSp() || !Has(Uid::Admin1)) {
            r.status = Status::NotAuthorized;
            return r;
        }
        for (const auto& [column, value] : cells) {
            if (column == 1)
                mbrEnable_ = value->IsUint() && value->uint != 0;
            else if (column == 2)
                mbrDone_ = value->IsUint() && value->uint != 0;
        }
        return r;
    case Table::DataRemoval:
        if (session_->sp != Uid::AdminSp || !Has(Uid::Sid)) {
            r.status = Status::NotAuthorized;
            return r;
        }
        for (const auto& [column, value] : cells) {
            // The test against 5 must stand before the shift, as shifting by the width of the type
            // or more is undefined. With mechanisms 0x24 the values 2 and 5 are accepted.
            if (column != 1 || !value->IsUint() || value->uint > 5
                || !(config_.dataRemovalMechanisms & (1u << value->uint))) {
                r.status = Status::InvalidParameter;
                return r;
            }
            activeRemoval_ = static_cast<uint8_t>(value->uint);
        }
        return r;
    default:
        break;
    }
    r.status = Status::InvalidParameter;
    return r;
}

TcgDevice::Reply TcgDevice::Activate(uint64_t object)
{
    Reply r;
    if (session_->sp != Uid::AdminSp || object != Uid::LockingSp) {
        r.status = Status::InvalidParameter;
        return r;
    }
    if (!Has(Uid::Sid) || !session_->write) {
        r.status = Status::NotAuthorized;
        return r;
    }
    // Activating an active SP succeeds without doing anything, so an Admin1 PIN changed since then
    // is not overwritten by the SID's.
    if (lockingSpState_ == kManufacturedInactive) {
        lockingSpState_ = kManufactured;
        // Copies salt and hash, so the clear PIN is not needed. From then on the two PINs are
        // separate, and changing one leaves the other alone.
        pins_[Uid::Admin1] = pins_[Uid::Sid]; // Admin1 takes the SID's PIN (Opal 5.1.1.2)
        qCInfo(lcEmuTcg) << "Locking SP activated";
    }
    return r;
}

TcgDevice::Reply TcgDevice::Revert(uint64_t object)
{
    Reply r;
    if (session_->sp != Uid::AdminSp || object != Uid::AdminSp) {
        r.status = Status::InvalidParameter;
        return r;
    }
    // The PSID is enough on its own, so a drive whose SID PIN is lost can still be reset with what
    // is printed on the label.
    if (!(Has(Uid::Sid) || Has(Uid::Psid)) || !session_->write) {
        r.status = Status::NotAuthorized;
        return r;
    }
    // Logged before the reset, since Factory() drops the session that Has() looks at.
    qCInfo(lcEmuTcg) << "revert to factory state by" << (Has(Uid::Psid) ? "PSID" : "SID");
    // Must run before Factory(), which sets activeRemoval_ back to its default; EraseAll() reads
    // it to choose how to erase.
    EraseAll();
    const std::vector<uint8_t> keep = pending_;
    Factory();
    pending_ = keep;
    r.endSession = true; // the session ends with the revert
    return r;
}

// Returns the Locking SP to its inactive state from within. Unlike Revert() it leaves the Admin SP
// alone, so the SID keeps its PIN.
TcgDevice::Reply TcgDevice::RevertSp(const std::vector<Value>& params)
{
    Reply r;
    if (!OnLockingSp() || !Has(Uid::Admin1) || !session_->write) {
        r.status = OnLockingSp() ? Status::NotAuthorized : Status::InvalidParameter;
        return r;
    }
    const Value* keep = Named(params, 0x060000, "KeepGlobalRangeKey");
    if (!(keep && keep->IsUint() && keep->uint != 0))
        EraseAll();
    lockingSpState_ = kManufacturedInactive;
    ranges_.assign(1 + config_.ranges, Range {});
    mbrEnable_ = mbrDone_ = false;
    // With these PINs gone nobody can sign in to the Locking SP until Activate() gives Admin1 a
    // PIN again.
    for (uint32_t i = 0; i < kAdmins; ++i)
        pins_.erase(Uid::Admin1 + i);
    for (uint32_t i = 0; i < kUsers; ++i)
        pins_.erase(Uid::User1 + i);
    r.endSession = true;
    return r;
}

TcgDevice::Reply TcgDevice::GenKey(uint64_t object)
{
    Reply r;
    std::optional<size_t> index;
    // Key rows are numbered like the Locking rows: KeyAesGlobal is index 0 and KeyAesRange1 + 2 is
    // index 3.
    if (object == Uid::KeyAesGlobal)
        index = 0;
    else if (object >= Uid::KeyAesRange1 && object < Uid::KeyAesRange1 + config_.ranges)
        index = static_cast<size_t>(object - Uid::KeyAesRange1 + 1);
    // Without media encryption there is no key to renew, so the method is refused as if the row
    // did not exist.
    if (!index || !OnLockingSp() || !config_.mediaEncryption) {
        r.status = Status::InvalidParameter;
        return r;
    }
    if (!Has(Uid::Admin1)) {
        r.status = Status::NotAuthorized;
        return r;
    }
    EraseRange(*index);
    return r;
}

TcgDevice::Reply TcgDevice::Erase(uint64_t object)
{
    Reply r;
    const auto index = RangeIndex(object);
    if (!index || !OnLockingSp()) {
        r.status = Status::InvalidParameter;
        return r;
    }
    if (!Has(Uid::EraseMaster) || !session_->write) {
        r.status = Status::NotAuthorized;
        return r;
    }
    EraseRange(*index);
    Range& band = ranges_[*index];
    // The band keeps its place and size but loses its locks. With the enable bits cleared as well,
    // the next power cycle does not lock it again.
    band.readLockEnabled = band.writeLockEnabled = band.readLocked = band.writeLocked = false;
    // The band master goes back to the factory PIN, so the band can be taken over by a host that
    // does not know the old one.
    SetPin(Uid::BandMaster0 + *index, config_.msid);
    qCInfo(lcEmuTcg) << "band" << *index << "erased";
    return r;
}

// Changes the media key if the drive encrypts and either lists no removal mechanisms or has
// mechanism 2 active. In all other cases the whole medium is overwritten with zeros.
void TcgDevice::EraseAll()
{
    // With media encryption the key goes; without, the data itself is removed.
    const bool crypto = config_.mediaEncryption && (config_.dataRemovalMechanisms == 0 || activeRemoval_ == 2);
    const bool ok = crypto ? medium_->ChangeMediaKey() : medium_->FillZero(0, medium_->SizeBytes());
    if (!ok)
        qCWarning(lcEmuTcg) << "erasing the medium failed";
}

// The index must be valid for ranges_. Ranges count in sectors while FillZero() is given bytes,
// hence the multiplications.
void TcgDevice::EraseRange(size_t index)
{
    const uint64_t sector = medium_->LogicalSectorSize();
    if (index != 0) {
        const Range& range = ranges_[index];
        if (range.length > 0 && !medium_->FillZero(range.start * sector, range.length * sector))
            qCWarning(lcEmuTcg) << "erasing range" << index << "failed";
        return;
    }
    // The global range is what no other range covers.
    std::vector<std::pair<uint64_t, uint64_t>> others;
    for (size_t i = 1; i < ranges_.size(); ++i)
        if (ranges_[i].length > 0)
            others.emplace_back(ranges_[i].start, ranges_[i].start + ranges_[i].length);
    // With no other range set up the global range is the entire medium, so EraseAll() can do the
    // work, by a key change if that applies.
    if (others.empty()) {
        EraseAll();
        return;
    }
    // The walk below looks for gaps from the front and needs the ranges ordered by start.
    std::sort(others.begin(), others.end());
    uint64_t at = 0;
    // Zeroes the gaps between ranges. On 1000 sectors with ranges 100-200 and 300-400 (ends
    // exclusive) it clears 0-100 and 200-300 here, and the part from 400 to 1000 after the loop.
    for (const auto& [begin, end] : others) {
        if (begin > at)
            medium_->FillZero(at * sector, (begin - at) * sector);
        // The maximum matters when one range lies inside another: after 100-400, the range 200-300
        // must not move the position back to 300.
        at = std::max(at, end);
    }
    if (at < medium_->LogicalSectors())
        medium_->FillZero(at * sector, (medium_->LogicalSectors() - at) * sector);
}

// Tells whether a read or write of count sectors from lba touches something locked. An inactive
// Locking SP blocks nothing, and neither does an access of zero sectors.
bool TcgDevice::BlocksAccess(uint64_t lba, uint64_t count, bool write) const
{
    if (!LockingActive() || count == 0)
        return false;
    auto locked = [write](const Range& r) {
        return write ? r.writeLockEnabled && r.writeLocked : r.readLockEnabled && r.readLocked;
    };
    bool inOneRange = false;
    for (size_t i = 1; i < ranges_.size(); ++i) {
        const Range& r = ranges_[i];
        // Ranges are half-open, so touching is not overlapping: for start 100 and length 50, an
        // access at 150 misses it, and so does one of 10 sectors at 90. Unused ranges have length
        // 0.
        if (r.length == 0 || lba >= r.start + r.length || lba + count <= r.start)
            continue;
        // One locked range is enough to refuse the whole access, even if the rest of it lies in
        // open ranges.
        if (locked(r))
            return true;
        inOneRange = inOneRange || (lba >= r.start && lba + count <= r.start + r.length);
    }
    // The global range's lock applies unless a single range contains the whole access. With
    // 100-149 open and the global range locked, 10 sectors at 120 pass, but 10 at 145 run past the
    // end and are blocked.
    return !inOneRange && locked(ranges_[0]);
}

// Drops what a drive forgets without power: the session with its sign-ins and the unread reply.
// Nothing is saved here.
void TcgDevice::OnPowerCycle()
{
    session_.reset();
    pending_.clear();
    for (auto& r : ranges_) {
        if (!r.lockOnReset)
            continue;
        // The lock follows its enable bit: an opened range with read locking enabled is locked
        // again, and one without it ends up unlocked. Ranges with lockOnReset off keep the locks
        // they had.
        r.readLocked = r.readLockEnabled;
        r.writeLocked = r.writeLockEnabled;
    }
    mbrDone_ = false;
}

} // namespace emu::Tcg

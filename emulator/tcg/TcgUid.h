/*
 * Names the 64-bit identifiers by which sessions, authorities, PIN objects, locking objects and
 * methods are addressed. The upper 32 bits are shared within a kind of object and the lower 32
 * bits pick the row, so numbered objects are reached by adding to a base constant.
 */
#pragma once

#include <cstdint>

// Object and method UIDs (TCG Storage Architecture Core 2.0, Opal SSC 2.0 and Enterprise SSC 1.0).
namespace emu::Tcg::Uid {

constexpr uint64_t SessionManager = 0x00000000000000FFull;
constexpr uint64_t ThisSp = 0x0000000000000001ull;
constexpr uint64_t AdminSp = 0x0000020500000001ull;
constexpr uint64_t LockingSp = 0x0000020500000002ull;
// Differs from LockingSp, so a comparison has to use the UID that fits the kind of drive.
constexpr uint64_t EnterpriseLockingSp = 0x0000020500010001ull;

constexpr uint64_t Anybody = 0x0000000900000001ull;
constexpr uint64_t Sid = 0x0000000900000006ull;
constexpr uint64_t Psid = 0x000000090001FF01ull;
constexpr uint64_t Admin1 = 0x0000000900010001ull;      // Admin1..Admin4: + n - 1
constexpr uint64_t User1 = 0x0000000900030001ull;       // User1..UserN: + n - 1
constexpr uint64_t BandMaster0 = 0x0000000900008001ull; // BandMasterN: + n
constexpr uint64_t EraseMaster = 0x0000000900008401ull;

// The other PIN rows with an authority above share its lower half, as CPinUser1 does with User1.
// This one does not: the row is 1 while Sid is 6, so it cannot be derived by swapping the upper
// half.
constexpr uint64_t CPinSid = 0x0000000B00000001ull;
constexpr uint64_t CPinMsid = 0x0000000B00008402ull;
constexpr uint64_t CPinAdmin1 = 0x0000000B00010001ull;
constexpr uint64_t CPinUser1 = 0x0000000B00030001ull;
constexpr uint64_t CPinBandMaster0 = 0x0000000B00008001ull;
constexpr uint64_t CPinEraseMaster = 0x0000000B00008401ull;

constexpr uint64_t LockingInfo = 0x0000080100000001ull;
constexpr uint64_t LockingGlobalRange = 0x0000080200000001ull;
// Opal range 2 is therefore 0x0000080200030002, while Enterprise band 2 is 0x0000080200000003.
constexpr uint64_t LockingRange1 = 0x0000080200030001ull; // Opal RangeN: + n - 1; Enterprise BandN: Global + n
constexpr uint64_t MbrControl = 0x0000080300000001ull;
constexpr uint64_t KeyAesGlobal = 0x0000080600000001ull;
constexpr uint64_t KeyAesRange1 = 0x0000080600030001ull;
constexpr uint64_t DataRemovalMechanism = 0x0000110100000001ull;

namespace Method {
constexpr uint64_t Properties = 0x000000000000FF01ull;
constexpr uint64_t StartSession = 0x000000000000FF02ull;
constexpr uint64_t SyncSession = 0x000000000000FF03ull;
constexpr uint64_t GenKey = 0x0000000600000010ull;
constexpr uint64_t RevertSp = 0x0000000600000011ull;
constexpr uint64_t Get = 0x0000000600000016ull;
constexpr uint64_t Set = 0x0000000600000017ull;
constexpr uint64_t Authenticate = 0x000000060000001Cull;
constexpr uint64_t Revert = 0x0000000600000202ull;
constexpr uint64_t Activate = 0x0000000600000203ull;
// The Enterprise numbers for Get, Set and Authenticate lie 0x10 below their Opal counterparts.
constexpr uint64_t EnterpriseGet = 0x0000000600000006ull;
constexpr uint64_t EnterpriseSet = 0x0000000600000007ull;
constexpr uint64_t EnterpriseAuthenticate = 0x000000060000000Cull;
constexpr uint64_t Erase = 0x0000000600000803ull;
} // namespace Method

} // namespace emu::Tcg::Uid

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Pure decoders of NVMe Identify data (NVMe base 2.0 section 5.17.2) and the Format NVM
// dword they lead to. Byte offsets are those of the base specification's figures.
namespace Nvme {

constexpr std::size_t kIdentifyBytes = 4096;

// Identify Controller (CNS 01h) and Identify Namespace (CNS 00h) data.
using ControllerIdent = std::array<std::uint8_t, kIdentifyBytes>;
using NamespaceIdent = std::array<std::uint8_t, kIdentifyBytes>;
// Active (CNS 02h) or Allocated (CNS 10h) Namespace ID list.
using NamespaceIdentifiersList = std::array<std::uint32_t, kIdentifyBytes / 4>;

// Log identifiers (figure 202) and feature identifiers (figure 317) the device reads.
enum class LogPage : std::uint8_t {
    ErrorInformation = 0x01,
    SmartHealth = 0x02,
    CommandEffects = 0x05,
    SelfTest = 0x06,
    BootPartition = 0x15,
    SanitizeStatus = 0x81,
};
enum class Feature : std::uint8_t {
    HostMemoryBuffer = 0x0D,
    NamespaceWriteProtection = 0x84,
};
// The sanitize action (SANACT, figure 372).
enum class SanitizeCode : std::uint8_t {
    BlockErase = 2,
    Overwrite = 3,
    CryptoErase = 4,
};

// Little-endian fields; 0 when the field does not lie wholly inside the bytes.

// Controller fields (figure 275).
namespace Controller {
constexpr std::size_t Vid = 0, Ssvid = 2, Sn = 4, SnLength = 20, Mn = 24, MnLength = 40, Fr = 64, FrLength = 8;
constexpr std::size_t Ieee = 73, Mdts = 77, Cntlid = 78, Ver = 80;
constexpr std::size_t Oacs = 256, Lpa = 261, Wctemp = 266, Cctemp = 268, Hmpre = 272;
constexpr std::size_t Tnvmcap = 280, Unvmcap = 296, Rpmbs = 312, Edstt = 316, Sanicap = 328, Nsetidmax = 338;
constexpr std::size_t Nn = 516, Oncs = 520, Fna = 524, Vwc = 525, Nwpc = 531, Subnqn = 768, SubnqnLength = 256;

constexpr std::uint16_t OacsSecurity = 0x01, OacsFormat = 0x02, OacsNamespaceManagement = 0x08, OacsSelfTest = 0x10;
constexpr std::uint8_t LpaCommandEffects = 0x02;
constexpr std::uint32_t SanicapCrypto = 0x01, SanicapBlock = 0x02, SanicapOverwrite = 0x04, SanicapAny = 0x07;
constexpr std::uint16_t OncsDatasetManagement = 0x04, OncsWriteZeroes = 0x08;
constexpr std::uint8_t FnaFormatAll = 0x01, FnaCryptoAll = 0x02, FnaCryptoSupported = 0x04;
} // namespace Controller

// Namespace fields (figure 276).
namespace Namespace {
constexpr std::size_t Nsze = 0, Ncap = 8, Nuse = 16, Nlbaf = 25, Flbas = 26, Fpi = 32, Nsattr = 99, Nguid = 104,
                      Eui64 = 120;
constexpr std::size_t LbaFormats = 128, MaxLbaFormats = 64;
} // namespace Namespace

struct LbaFormat {
    std::uint16_t MetadataSize = 0;       // MS
    std::uint8_t DataSizeShift = 0;       // LBADS
    std::uint8_t RelativePerformance = 0; // RP
};

// FLBAS bits 3:0, the format index the namespace uses (the upper bits 6:5 not included).
std::uint8_t FormatIndex(const NamespaceIdent& ns);
LbaFormat FormatAt(const NamespaceIdent& ns, std::size_t index);
// 2^LBADS of the current format; 0 for an LBADS that does not fit 32 bits.
std::uint32_t SectorSize(const NamespaceIdent& ns);
// NSZE x the current sector size, saturating.
std::uint64_t NamespaceBytes(const NamespaceIdent& ns);

// Identifier bytes in reverse order as "0x" and upper-case hex digits; empty when all zero.
std::string IdentifierText(std::span<const std::uint8_t> bytes);

// What the Namespace Identification Descriptor list (CNS 03h, figure 278) says.
struct NamespaceDescriptors {
    std::string Eui64;                      // identifier text
    std::string Nguid;                      // identifier text
    std::string Uuid;                       // 8-4-4-4-12, empty when all zero
    std::optional<std::uint8_t> CommandSet; // CSI
};
// Stops at a descriptor of length 0 or one that does not end inside the bytes.
NamespaceDescriptors DecodeDescriptors(std::span<const std::uint8_t> bytes);

// The NSIDs before the first 0.
std::vector<std::uint32_t> ActiveIds(const NamespaceIdentifiersList& list);
// The allocated NSIDs that are not active; both lists ascending.
std::vector<std::uint32_t> DetachedIds(const std::vector<std::uint32_t>& active,
                                       const std::vector<std::uint32_t>& allocated);

// Format NVM CDW10 (figure 358) keeping the namespace's LBA format and metadata setting,
// with SES 2 (cryptographic erase) or 1 (user data erase).
std::uint32_t FormatCdw10(std::uint8_t flbas, bool cryptographic);

// Boot partition size (BPINFO.BPSZ, figure 228) from the log header; 0 for a short log.
std::uint16_t BootPartitionSize(std::span<const std::uint8_t> log);

} // namespace Nvme

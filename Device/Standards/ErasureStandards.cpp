#include "Device/Standards/ErasureStandard.h"

#include "datastructs/Enumerations.h"

namespace Common {

namespace {

using DataStructs::CommandSet;
using DataStructs::ToInt;
using Steps = std::vector<ErasureStepPtr>;
using F = FirmwareEraseType;

ErasureStepPtr R()
{
    return MakeRandomStep();
}

ErasureStepPtr B(std::uint32_t value, int width = 1)
{
    return MakeValueStep(value, width, false);
}

ErasureStepPtr RB(const std::vector<std::uint8_t>& exclusions = {})
{
    return MakeRandomByteStep(exclusions);
}

ErasureStepPtr V()
{
    return MakeFullVerifyStep();
}

ErasureStepPtr V100()
{
    return MakeVerifyStep(100);
}

FirmwareStepEntry Entry(std::vector<FirmwareEraseType> methods, ErasureStepPtr fallback = nullptr)
{
    return FirmwareStepEntry { std::move(methods), std::move(fallback) };
}

// Secure erase for ATA and an overwrite with zeros for every other drive.
FirmwareStepMethods BsiVsTable()
{
    return { { ToInt(CommandSet::Ata), Entry({ F::SecureErase, F::Enhanced }, B(0x00)) },
             { FirmwareStepKeyOther, Entry({}, B(0x00)) } };
}

FirmwareStepMethods BsiGsTable()
{
    return { { ToInt(CommandSet::Ata), Entry({ F::SecureErase, F::Enhanced }, B(0x00)) },
             { ToInt(CommandSet::Scsi), Entry({ F::ScsiFormatUnit }) },
             { FirmwareStepKeyOther, Entry({}, B(0x00)) } };
}

FirmwareStepMethods FirmwareTable()
{
    return { { ToInt(CommandSet::Ata), Entry({ F::SecureErase, F::Enhanced }) },
             { ToInt(CommandSet::Scsi), Entry({ F::ScsiFormatUnit }) },
             { ToInt(CommandSet::Mmc), Entry({ F::SecureErase }) } };
}

FirmwareStepMethods SsdTable()
{
    return {
        { ToInt(CommandSet::Ata),
          Entry({ F::SecureErase, F::Enhanced, F::TcgCrypto, F::SanitizeBlock, F::SanitizeCrypto }) },
        { ToInt(CommandSet::Scsi), Entry({ F::ScsiFormatUnit, F::TcgCrypto, F::SanitizeBlock, F::SanitizeCrypto }) },
        { ToInt(CommandSet::Nvme),
          Entry({ F::NvmeFormatUserData, F::NvmeFormatCrypto, F::TcgCrypto, F::SanitizeBlock, F::SanitizeCrypto }) },
        { ToInt(CommandSet::Mmc), Entry({ F::SecureErase, F::SanitizeCrypto }) },
    };
}

ErasureStepPtr Firmware(FirmwareStepMethods table, std::int32_t post, std::int32_t pre, bool verify)
{
    return MakeFirmwareStep(table, post, pre, verify);
}

Steps Gutmann()
{
    Steps steps { R(), R(), R(), R(), B(0x555555, 3), B(0xAAAAAA, 3), B(0x924924, 3), B(0x492492, 3), B(0x249249, 3) };
    for (std::uint32_t byte = 0x00; byte <= 0xFF; byte += 0x11)
        steps.push_back(B(byte));
    for (const std::uint32_t value : { 0x924924u, 0x492492u, 0x249249u, 0x6DB6DBu, 0xB6DB6Du, 0xDB6DB6u })
        steps.push_back(B(value, 3));
    for (int i = 0; i < 4; ++i)
        steps.push_back(R());
    steps.push_back(V());
    return steps;
}

std::map<std::int32_t, ErasureStandard> BuildCatalogue()
{
    struct Row {
        std::int32_t id;
        const char* key;
        const char* name;
        Steps steps;
    };
    // Random bytes are drawn here, once per run, so every erasure of a run writes the same.
    const Row rows[] = {
        { 2, "aperiodic_random", "Aperiodic random overwrite", { R(), V() } },
        { 3, "random_byte_3x", "Random Byte Overwrite (3x)", MakeRandomByteSteps() },
        { 4, "dod", "DoD 5022.22-M", { B(0x55), B(0xAA), RB(), V() } },
        { 5, "dod_ece", "DoD 5022.22-M ECE", { B(0x55), B(0xAA), RB(), R(), B(0x55), B(0xAA), RB(), V() } },
        { 6, "hmg_lower", "HMG Infosec Standard 5, Lower Standard", { B(0x00), V() } },
        { 7, "hmg_higher", "HMG Infosec Standard 5, Higher Standard", { B(0xAA), B(0x55), RB(), V() } },
        { 8, "cesg_higher", "CESG CPA - Higher Level", { B(0xAA), V(), B(0x55), V(), RB({ 0xAA, 0x55 }), V() } },
        { 9,
          "rcmp_tssit",
          "RCMP TSSIT OPS-II",
          { B(0x00), B(0xFF), B(0x00), B(0xFF), B(0x00), B(0xFF), RB({ 0x00, 0xFF }), V() } },
        { 10, "us_army", "U.S. Army AR380-19", { RB(), B(0xAA), B(0x55), V() } },
        { 11, "afssi_5020", "Air Force System Security Instruction 5020", { B(0x00), B(0xFF), B(0x00), B(0xAA), V() } },
        { 12,
          "navso",
          "Navy Staff Office Publication (NAVSO P-5239-26)",
          { B(0xFFFFFFFF, 4), B(0xFFFFFFE4, 4), R(), V() } },
        { 13, "ncsc", "National Computer Security Center (NCSC-TG-025)", { B(0x35), B(0xCA), B(0x97), R(), V() } },
        { 14,
          "bsi_vs",
          "BSI-2011-VS",
          { MakeBsiRandomStep(), V100(), Firmware(BsiVsTable(), 5, 5, true), MakeResetMbrStep() } },
        { 15, "bsi_gs", "BSI-GS", { R(), Firmware(BsiGsTable(), 0, 0, true) } },
        { 16, "bsi_gsk", "BSI-GSK", { R(), V() } },
        { 17, "bsi_gse", "BSI-GSE", { R(), R(), Firmware(BsiGsTable(), 0, 0, true) } },
        { 18, "crv_ssd", "Corvane SSD Erasure", { R(), R(), Firmware(SsdTable(), 0, 0, false), V100() } },
        { 19, "ieee_purge", "IEEE 2883-2022", { MakeIeeeStep(100) } },
        { 20, "nist_purge", "NIST 800-88", { MakeNistStep(10) } },
        { 21, "bruce_schneier", "Bruce Schneier's Algorithm", { B(0xFF), B(0x00), R(), R(), R(), R(), R(), V() } },
        { 22, "peter_gutmann", "Peter Gutmann's Algorithm", Gutmann() },
        { 23, "firmware", "Firmware Based Erasure", { Firmware(FirmwareTable(), 0, 0, true) } },
        { 24, "extended_firmware", "Extended Firmware Based Erasure", { R(), Firmware(FirmwareTable(), 0, 0, true) } },
        { 25, "opnavinst", "OPNAVINST 5239.1A", { B(0xFF), B(0x00), RB(), V() } },
        { 26,
          "crypto_erase",
          "Sanitize Cryptographic Erasure",
          { Firmware({ { FirmwareStepKeyAll, Entry({ F::SanitizeCrypto }) } }, 0, 0, true) } },
        { 27,
          "tcg_crypto_erase",
          "TCG Cryptographic Erasure",
          { Firmware({ { FirmwareStepKeyAll, Entry({ F::TcgCrypto }) } }, 0, 0, true) } },
        { 28, "nsa", "NSA 130-1", { R(), R(), B(0x00), V() } },
    };
    std::map<std::int32_t, ErasureStandard> catalogue;
    for (const Row& row : rows)
        catalogue.emplace(
            row.id, ErasureStandard(row.id, QString::fromLatin1(row.name), QString::fromLatin1(row.key), row.steps));
    return catalogue;
}

} // namespace

const std::map<std::int32_t, ErasureStandard>& ErasureStandards()
{
    static const std::map<std::int32_t, ErasureStandard> catalogue = BuildCatalogue();
    return catalogue;
}

std::vector<ErasureStepPtr> MakeRandomByteSteps()
{
    std::vector<std::uint8_t> used;
    Steps steps;
    while (steps.size() < 3) {
        auto step = MakeRandomByteStep(used);
        used.push_back(static_cast<const ErasureValueStep&>(*step).pattern.front());
        steps.push_back(std::move(step));
    }
    steps.push_back(MakeFullVerifyStep());
    return steps;
}

} // namespace Common

#include "Device/Actions/ActionDescriber.h"

#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/DepopulationRestore.h"
#include "Device/Actions/EncryptionKeyReset.h"
#include "Device/Actions/EnsureRemappedErasure.h"
#include "Device/Actions/FallbackAction.h"
#include "Device/Actions/Firmware.h"
#include "Device/Actions/IoAction.h"
#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/PostFirmware.h"
#include "Device/Actions/PostOverwritePass.h"
#include "Device/Actions/PreFirmware.h"
#include "Device/Actions/PreflightCheck.h"
#include "Device/Actions/PsidRevert.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Actions/SelfTest.h"
#include "Device/Actions/SmartGather.h"
#include "Device/Actions/Trim.h"
#include "Device/Actions/VerifyAction.h"
#include "Device/Actions/ZeroFirstSector.h"
#include "Device/Buffers/IBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

using Common::DataStructs::SelfTestType;

constexpr std::string_view OptionPrefix = "use-";

std::string HexDigits(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

const char* SelfTestName(SelfTestType type)
{
    switch (type) {
    case SelfTestType::Short:
        return "short";
    case SelfTestType::Extended:
        return "extended";
    case SelfTestType::Conveyance:
        return "conveyance";
    default:
        return "other";
    }
}

// The permitted methods by their option names without "use-", then the crypto-first mark.
std::string DescribeMethods(const Firmware& firmware)
{
    std::string text;
    for (const auto& method : FirmwareMethodSelection::Methods()) {
        if (!firmware.GetMethods().Allows(method.type)) {
            continue;
        }
        std::string_view name = method.option;
        if (name.substr(0, OptionPrefix.size()) == OptionPrefix) {
            name.remove_prefix(OptionPrefix.size());
        }
        text += text.empty() ? "" : ",";
        text += name;
    }
    if (firmware.AttemptsCryptoFirst()) {
        text += text.empty() ? "crypto-first" : ",crypto-first";
    }
    return text;
}

} // namespace

std::string ActionDescriber::Describe(const IAction& root)
{
    if (const auto* group = dynamic_cast<const CompositeAction*>(&root)) {
        std::string text = "[";
        bool first = true;
        for (const auto& child : group->GetChildren()) {
            text += first ? "" : ", ";
            text += Describe(*child);
            first = false;
        }
        return text + "]";
    }
    if (const auto* fallback = dynamic_cast<const FallbackAction*>(&root)) {
        const std::string primary = Describe(fallback->GetPrimary());
        return "Fallback(" + primary + " | " + Describe(fallback->GetFallback()) + ")";
    }
    m_leaf.clear();
    root.Accept(*this);
    return m_leaf;
}

Common::DataStructs::ActionState ActionDescriber::Visit(const IAction& action)
{
    const auto io = [&](const char* name, const IoAction& pass) {
        return std::string(name) + "(" + DescribeMap(pass.GetSectorMap().get()) + ","
            + DescribePattern(action.GetDetails().Buffer.get()) + ")";
    };

    // Most derived kinds first: each of these extends one of the later ones.
    if (const auto* pass = dynamic_cast<const PreFirmware*>(&action)) {
        m_leaf = io("PreFirmware", *pass);
    } else if (const auto* pass = dynamic_cast<const PostOverwritePass*>(&action)) {
        m_leaf = "PostOverwritePass(" + DescribePattern(pass->GetDetails().Buffer.get()) + ")";
    } else if (const auto* pass = dynamic_cast<const OverwriteAction*>(&action)) {
        m_leaf = io("Overwrite", *pass);
    } else if (const auto* pass = dynamic_cast<const PostFirmware*>(&action)) {
        m_leaf = io("PostFirmware", *pass);
    } else if (const auto* pass = dynamic_cast<const VerifyAction*>(&action)) {
        m_leaf = io("Verify", *pass);
    } else if (const auto* reset = dynamic_cast<const EncryptionKeyReset*>(&action)) {
        m_leaf = "EncryptionKeyReset(" + DescribeMethods(*reset) + ")";
    } else if (const auto* firmware = dynamic_cast<const Firmware*>(&action)) {
        m_leaf = "Firmware(" + DescribeMethods(*firmware) + ")";
    } else if (const auto* test = dynamic_cast<const SelfTest*>(&action)) {
        m_leaf = std::string("SelfTest(") + SelfTestName(test->GetType()) + (test->IsCaptive() ? ",captive" : "") + ")";
    } else if (const auto* gather = dynamic_cast<const SmartGather*>(&action)) {
        m_leaf = gather->IsPreErasure() ? "SmartGather(pre)" : "SmartGather(post)";
    } else if (dynamic_cast<const Trim*>(&action)) {
        m_leaf = "Trim";
    } else if (dynamic_cast<const DepopulationRestore*>(&action)) {
        m_leaf = "DepopulationRestore";
    } else if (dynamic_cast<const ZeroFirstSector*>(&action)) {
        m_leaf = "ZeroFirstSector";
    } else if (dynamic_cast<const PsidRevert*>(&action)) {
        m_leaf = "PsidRevert";
    } else if (dynamic_cast<const PreflightCheck*>(&action)) {
        m_leaf = "Preflight";
    } else if (dynamic_cast<const EnsureRemappedErasure*>(&action)) {
        m_leaf = "EnsureRemappedErasure";
    } else {
        m_leaf = "?";
    }
    return action.GetState();
}

std::string ActionDescriber::DescribeMap(const SectorMap* map)
{
    if (!map) {
        return "none";
    }
    const std::uint64_t usable = map->GetUsableCount();
    const std::uint64_t selected = map->GetSelectedCount();
    if (selected == usable) {
        return "all";
    }
    const auto& ranges = map->GetRanges();
    if (ranges.size() == 2 && ranges.front().start == 0 && ranges.front().count == ranges.back().count
        && ranges.back().start + ranges.back().count == usable) {
        return "ends";
    }
    const auto [it, added] = m_samples.emplace(map, static_cast<int>(m_samples.size()) + 1);
    const std::uint64_t percent = usable ? selected * 100 / usable : 0;
    std::string text("s");
    text.append(std::to_string(it->second)).append(1, ':').append(std::to_string(percent)).append(1, '%');
    return text;
}

std::string ActionDescriber::DescribePattern(const IBuffer* buffer)
{
    if (!buffer) {
        return "none";
    }
    switch (buffer->GetKind()) {
    case IBuffer::KindRepeatingByte:
        return HexDigits({ static_cast<const Buffers::RepeatingByte*>(buffer)->GetValue() });
    case IBuffer::KindRepeatingBytes: {
        const std::vector<std::uint8_t> bytes = static_cast<const Buffers::RepeatingBytes*>(buffer)->GetPattern();
        return bytes.empty() ? "learn" : HexDigits(bytes);
    }
    case IBuffer::KindVerifiableRandom:
    case IBuffer::KindBsiRandom: {
        const bool bsi = buffer->GetKind() == IBuffer::KindBsiRandom;
        int& count = bsi ? m_bsiCount : m_randomCount;
        const auto [it, added] = m_randoms.emplace(buffer, count + 1);
        if (added) {
            ++count;
        }
        return (bsi ? "bsi" : "rnd") + std::to_string(it->second);
    }
    default:
        return "?";
    }
}

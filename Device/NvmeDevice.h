#pragma once

#include "Device/BasicDevice.h"
#include "Device/Commands/NvmeCommand.h"
#include "Device/Nvme/NvmeIdentify.h"

#include <cstdint>
#include <map>
#include <vector>

// A drive that speaks NVMe. The eraser works on one namespace, chosen at identification;
// every command goes out as one Nvme::Command through the Windows storage layer. Each
// operation returns an ErrorCode: 6 when the drive lacks the feature, else the command's.
class NvmeDevice : public BasicDevice {
public:
    explicit NvmeDevice(const Common::DataStructs::StorageDevice& device);
    ~NvmeDevice() override;

    // The controller's failure, 1 without a usable namespace, 9 for an empty namespace,
    // 14 for a format index beyond the namespace's formats.
    ErrorCode Identify() override;
    // Identify Namespace of the chosen namespace only: 1 before identification chose one,
    // else the codes of Identify.
    ErrorCode ReadCapacity() override;
    // Before identification: NVM Read/Write, 4 above 65535 sectors.
    ErrorCode Read(AlignedBuffer& buffer) override;
    ErrorCode Write(AlignedBuffer& buffer) override;
    std::uint32_t GetMaxTransferSectors() override;

    // Firmware erasure.
    ErrorCode FirmwareErase(FirmwareEraseType type) override;
    bool SupportsFirmwareProgress(FirmwareEraseType type) override;
    // 6 without progress information, 9 when the drive says the sanitize failed.
    ErrorCode GetFirmwareProgress(FirmwareEraseType type, double& percent) override;
    ErrorCode EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds) override;
    ErrorCode SanitizeDevice(Nvme::SanitizeCode code);
    ErrorCode FormatNvm(bool cryptographic);

    // Health.
    ErrorCode GatherSmartData(Common::DataStructs::Smart& smart) override;
    ErrorCode GetSelfTestLog(Common::DataStructs::Smart& smart) override;
    ErrorCode GetErrorLogCount(std::uint64_t& count) override;
    // Zeros when the health log cannot be read.
    Common::DataStructs::DeviceTemperature GetTemperature() override;
    bool SupportsSelfTest(Common::DataStructs::SelfTestType type) override;
    std::uint32_t GetSelfTestDuration(Common::DataStructs::SelfTestType type) override;
    ErrorCode StartSelfTest(Common::DataStructs::SelfTestType type, bool captive) override;
    ErrorCode CheckSelfTestStatus() override;

    // Trim, security protocol, information text.
    bool SupportsTrim() override;
    Common::DataStructs::TrimType GetTrimType() override;
    // The first failing Dataset Management command's result; 1 for an empty namespace.
    ErrorCode Trim() override;
    ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                           std::uint32_t length) override;
    ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                              std::uint32_t length) override;
    std::string GetInfoText() override;

    // NVMe commands.
    ErrorCode IdentifyController();
    ErrorCode IdentifyNamespace(Nvme::NamespaceIdent& data, std::uint32_t nsid);
    ErrorCode NamespaceIdentificationDescriptorList(std::uint32_t nsid, std::uint8_t* buffer, std::uint32_t length);
    ErrorCode IdentifyActiveNamespaces(Nvme::NamespaceIdentifiersList& list);
    ErrorCode IdentifyAllocatedNamespaces(Nvme::NamespaceIdentifiersList& list);
    // 4 for a length that is not a whole number of dwords.
    ErrorCode GetLogPage(Nvme::LogPage log, std::uint32_t nsid, std::uint8_t* buffer, std::uint32_t length,
                         std::uint8_t logSpecific = 0);
    // The result holds completion dword 0 only on success.
    ErrorCode GetFeature(Nvme::Feature feature, std::uint32_t nsid, std::uint32_t& result,
                         std::uint8_t* buffer = nullptr, std::uint32_t length = 0);

    // Identification steps.
    ErrorCode DetermineNamespaceId();
    void DetermineNamespaceCommandSet();
    void IdentifyDetachedNamespaces();
    void DetectBootPartitions();

    const Nvme::ControllerIdent& GetControllerData() const { return m_controller; }
    const Nvme::NamespaceIdent& GetNamespaceData() const { return m_namespace; }
    std::uint32_t GetNamespaceId() const { return m_nsid; }
    std::uint8_t GetCommandSetIdentifier() const { return m_commandSetIdentifier; }
    const std::map<std::uint32_t, Nvme::NamespaceIdent>& GetNamespaces() const { return m_namespaces; }
    const std::vector<std::uint32_t>& GetActiveNamespaces() const { return m_activeNamespaces; }
    const std::vector<std::uint32_t>& GetAllocatedNamespaces() const { return m_allocatedNamespaces; }
    bool HasDetachedNamespaces() const { return m_hasDetachedNamespaces; }
    bool HasBootPartitions() const { return m_hasBootPartitions; }
    bool IsHostMemoryBufferEnabled() const { return m_hostMemoryBufferEnabled; }

private:
    Nvme::Command NewCommand(std::uint16_t code, std::uint32_t nsid, std::uint32_t timeout) const;
    ErrorCode SendIdentify(std::uint32_t cns, std::uint32_t nsid, void* data);
    ErrorCode SectorCommand(std::uint16_t code, AlignedBuffer& buffer);
    ErrorCode SecurityCommand(std::uint16_t code, std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                              std::uint32_t length);
    void AddNotification(std::int32_t id);
    std::uint16_t Oacs() const;
    std::uint32_t Sanicap() const;

    std::uint8_t m_commandSetIdentifier = 0;
    Nvme::ControllerIdent m_controller {};
    Nvme::NamespaceIdent m_namespace {};
    std::uint32_t m_nsid = 0xFFFFFFFF;
    std::map<std::uint32_t, Nvme::NamespaceIdent> m_namespaces;
    std::vector<std::uint32_t> m_activeNamespaces;
    std::vector<std::uint32_t> m_allocatedNamespaces;
    bool m_hasDetachedNamespaces = false;
    bool m_hasBootPartitions = false;
    bool m_hostMemoryBufferEnabled = false;
};

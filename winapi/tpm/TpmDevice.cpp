#include "winapi/tpm/TpmDevice.h"

#ifndef _WIN32

#include <tss2/tss2_esys.h>
#include <tss2/tss2_tctildr.h>

#include <cstring>

namespace winapi::tpm {

struct TpmDevice::Contexts {
    TSS2_TCTI_CONTEXT* tcti = nullptr;
    ESYS_CONTEXT* esys = nullptr;
    ~Contexts()
    {
        if (esys)
            Esys_Finalize(&esys);
        if (tcti)
            Tss2_TctiLdr_Finalize(&tcti);
    }
};

namespace {

std::uint32_t Property(ESYS_CONTEXT* esys, std::uint32_t property, std::uint32_t* value)
{
    TPMS_CAPABILITY_DATA* data = nullptr;
    TPMI_YES_NO more = TPM2_NO;
    const TSS2_RC rc = Esys_GetCapability(esys, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, TPM2_CAP_TPM_PROPERTIES,
                                          property, 1, &more, &data);
    if (rc != TSS2_RC_SUCCESS)
        return rc;
    const bool found
        = data->data.tpmProperties.count >= 1 && data->data.tpmProperties.tpmProperty[0].property == property;
    if (found)
        *value = data->data.tpmProperties.tpmProperty[0].value;
    Esys_Free(data);
    return found ? TSS2_RC_SUCCESS : TPM2_RC_VALUE;
}

// The default RSA endorsement key: restricted decryption key under the endorsement
// hierarchy's PolicySecret, AES-128-CFB, 2048 bits.
TPM2B_PUBLIC EndorsementTemplate()
{
    static const std::uint8_t policy[32]
        = { 0x83, 0x71, 0x97, 0x67, 0x44, 0x84, 0xB3, 0xF8, 0x1A, 0x90, 0xCC, 0x8D, 0x46, 0xA5, 0xD7, 0x24,
            0xFD, 0x52, 0xD7, 0x6E, 0x06, 0x52, 0x0B, 0x64, 0xF2, 0xA1, 0xDA, 0x1B, 0x33, 0x14, 0x69, 0xAA };
    TPM2B_PUBLIC key {};
    key.publicArea.type = TPM2_ALG_RSA;
    key.publicArea.nameAlg = TPM2_ALG_SHA256;
    key.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN
        | TPMA_OBJECT_ADMINWITHPOLICY | TPMA_OBJECT_RESTRICTED | TPMA_OBJECT_DECRYPT;
    key.publicArea.authPolicy.size = sizeof(policy);
    std::memcpy(key.publicArea.authPolicy.buffer, policy, sizeof(policy));
    key.publicArea.parameters.rsaDetail.symmetric.algorithm = TPM2_ALG_AES;
    key.publicArea.parameters.rsaDetail.symmetric.keyBits.aes = 128;
    key.publicArea.parameters.rsaDetail.symmetric.mode.aes = TPM2_ALG_CFB;
    key.publicArea.parameters.rsaDetail.scheme.scheme = TPM2_ALG_NULL;
    key.publicArea.parameters.rsaDetail.keyBits = 2048;
    key.publicArea.parameters.rsaDetail.exponent = 0;
    key.publicArea.unique.rsa.size = 256;
    return key;
}

} // namespace

TpmDevice::TpmDevice(std::unique_ptr<Contexts> contexts)
    : m_contexts(std::move(contexts))
{
}

TpmDevice::~TpmDevice() = default;

std::unique_ptr<TpmDevice> TpmDevice::Connect(const std::string& tcti)
{
    auto contexts = std::make_unique<Contexts>();
    if (Tss2_TctiLdr_Initialize(tcti.c_str(), &contexts->tcti) != TSS2_RC_SUCCESS)
        return nullptr;
    if (Esys_Initialize(&contexts->esys, contexts->tcti, nullptr) != TSS2_RC_SUCCESS)
        return nullptr;
    // A TPM started before answers TPM2_RC_INITIALIZE; a TPM 1.2 cannot parse the command.
    const TSS2_RC started = Esys_Startup(contexts->esys, TPM2_SU_CLEAR);
    if (started != TSS2_RC_SUCCESS && started != TPM2_RC_INITIALIZE)
        return nullptr;
    std::uint32_t family = 0;
    if (Property(contexts->esys, TPM2_PT_FAMILY_INDICATOR, &family) != TSS2_RC_SUCCESS)
        return nullptr;
    return std::unique_ptr<TpmDevice>(new TpmDevice(std::move(contexts)));
}

std::uint32_t TpmDevice::ReadState(State* state)
{
    std::uint32_t family = 0, revision = 0, manufacturer = 0, permanent = 0, startup = 0;
    for (auto [property, value] :
         { std::pair { TPM2_PT_FAMILY_INDICATOR, &family }, std::pair { TPM2_PT_REVISION, &revision },
           std::pair { TPM2_PT_MANUFACTURER, &manufacturer }, std::pair { TPM2_PT_PERMANENT, &permanent },
           std::pair { TPM2_PT_STARTUP_CLEAR, &startup } }) {
        const std::uint32_t rc = Property(m_contexts->esys, property, value);
        if (rc != TSS2_RC_SUCCESS)
            return rc;
    }
    char text[5] = { static_cast<char>(family >> 24), static_cast<char>(family >> 16), static_cast<char>(family >> 8),
                     static_cast<char>(family), 0 };
    state->family = std::string(text, strnlen(text, 4));
    state->revision = revision;
    state->manufacturer = manufacturer;
    state->ownerAuthSet = permanent & TPMA_PERMANENT_OWNERAUTHSET;
    state->storageEnabled = startup & TPMA_STARTUP_CLEAR_SHENABLE;
    return TSS2_RC_SUCCESS;
}

std::uint32_t TpmDevice::CreateEndorsementKey()
{
    const TPM2B_SENSITIVE_CREATE sensitive {};
    const TPM2B_PUBLIC inPublic = EndorsementTemplate();
    const TPM2B_DATA outsideInfo {};
    const TPML_PCR_SELECTION pcrs {};
    ESYS_TR key = ESYS_TR_NONE;
    TPM2B_PUBLIC* outPublic = nullptr;
    TPM2B_CREATION_DATA* creationData = nullptr;
    TPM2B_DIGEST* creationHash = nullptr;
    TPMT_TK_CREATION* ticket = nullptr;
    const TSS2_RC rc = Esys_CreatePrimary(m_contexts->esys, ESYS_TR_RH_ENDORSEMENT, ESYS_TR_PASSWORD, ESYS_TR_NONE,
                                          ESYS_TR_NONE, &sensitive, &inPublic, &outsideInfo, &pcrs, &key, &outPublic,
                                          &creationData, &creationHash, &ticket);
    Esys_Free(outPublic);
    Esys_Free(creationData);
    Esys_Free(creationHash);
    Esys_Free(ticket);
    if (rc == TSS2_RC_SUCCESS)
        Esys_FlushContext(m_contexts->esys, key);
    return rc;
}

std::uint32_t TpmDevice::SetOwnerAuth(const std::vector<std::uint8_t>& auth)
{
    TPM2B_AUTH newAuth {};
    if (auth.size() > sizeof(newAuth.buffer))
        return TPM2_RC_SIZE;
    newAuth.size = static_cast<UINT16>(auth.size());
    std::memcpy(newAuth.buffer, auth.data(), auth.size());
    return Esys_HierarchyChangeAuth(m_contexts->esys, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE,
                                    &newAuth);
}

std::uint32_t TpmDevice::ClearWithLockout()
{
    return Esys_Clear(m_contexts->esys, ESYS_TR_RH_LOCKOUT, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE);
}

} // namespace winapi::tpm

#endif

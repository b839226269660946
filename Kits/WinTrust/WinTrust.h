#pragma once

// The signature services a runtime finds by name in the system libraries
// "wintrust.dll" (WinVerifyTrust, WTHelperProvDataFromStateData,
// WTHelperGetProvSignerFromChain) and "crypt32.dll" (CertGetNameStringW),
// served over OpenSSL. RegisterWinTrustModules adds both to the Win32 kit's
// modules (Kits/Win32/Win32System.h); callers find the functions through
// win32::LoadLibrary and win32::GetProcAddress with the typedefs below.
//
// The signature of a file here is not embedded in it: it is the detached DER
// CMS signature "<file>.sig" beside it (at most 1 MiB, read whole), checked
// over the bytes of the file's open descriptor (the `file` member of the
// file record: the caller opens the file once and loads what it verified
// from the same descriptor). Verification: OpenSSL's CMS verification of the
// content, the signer's chain built from the signature's certificates to a
// root of OpenSSL's default trust store (the system's roots; SSL_CERT_FILE
// and SSL_CERT_DIR name others), any key usage accepted, no revocation
// checks (no CRL, no OCSP). Anything that cannot be read, parsed or verified
// is a failure with a non-zero result, never a crash.
//
// The chain a verification keeps (the state handle, until the close action)
// describes each certificate in chain order (the signing certificate first):
// self-signed, a trusted root (the verified chain's anchor) and a test
// certificate (carrying the test-signing certificate policy
// kTestSigningPolicy).
//
// Threading: any thread; one state handle is used by one thread at a time.

#include <cstdint>

namespace wintrust
{
struct Guid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// The generic verification action.
extern const Guid kActionGenericVerifyV2;
// The certificate policy that marks a test certificate.
inline constexpr const char* kTestSigningPolicy = "2.25.171981469851427962417463651190470419461";

// The file to verify: its path (the signature is "<path>.sig") and its open
// descriptor.
struct FileInfo
{
    uint32_t size;
    const char16_t* filePath;
    intptr_t file;
    const Guid* knownSubject;
};

struct TrustData
{
    uint32_t size;
    void* policyCallbackData;
    void* sipClientData;
    uint32_t uiChoice;
    uint32_t revocationChecks;
    uint32_t unionChoice;
    FileInfo* file;
    uint32_t stateAction;
    void* stateData;
    const char16_t* urlReference;
    uint32_t providerFlags;
    uint32_t uiContext;
};

enum : uint32_t
{
    kUiNone = 2,
    kRevokeNone = 0,
    kChoiceFile = 1,
    kStateActionVerify = 1,
    kStateActionClose = 2,
    kRevocationCheckNone = 0x10,
};

enum : int32_t
{
    kTrustOk = 0,
    // The file, its signature or the request cannot be read or parsed.
    kTrustBadFormat = static_cast<int32_t>(0x800B0003u),
    // No signature beside the file.
    kTrustNoSignature = static_cast<int32_t>(0x800B0100u),
    // The signature does not verify over the file's bytes, or its chain does
    // not reach a trusted root.
    kTrustBadSignature = static_cast<int32_t>(0x80096010u),
    kTrustActionUnknown = static_cast<int32_t>(0x800B0002u),
};

// A certificate of a kept chain (opaque; CertGetNameStringW reads it).
struct CertContext;

struct ProviderCert
{
    uint32_t size;
    const CertContext* cert;
    int32_t selfSigned;
    int32_t trustedRoot;
    int32_t testCert;
};

struct ProviderSigner
{
    uint32_t size;
    uint32_t certChainCount;
    ProviderCert* certChain;
};

struct ProviderData
{
    uint32_t size;
    uint32_t signerCount;
    ProviderSigner* signers;
};

enum : uint32_t
{
    kCertNameAttrType = 3,
    kCertNameIssuerFlag = 1,
};

// The window handle callers pass for "no window".
inline constexpr intptr_t kInvalidHandle = -1;

// 0 when the file's signature verifies (a verify action keeps the state in
// data->stateData until the close action frees it).
typedef int32_t (*WinVerifyTrustFunction)(intptr_t window, const Guid* action, TrustData* data);
typedef ProviderData* (*ProvDataFromStateDataFunction)(void* state);
// Null for an index without a signer or a counter-signer (none are kept).
typedef ProviderSigner* (*ProvSignerFromChainFunction)(ProviderData* data, uint32_t signer, int32_t counterSigner,
                                                       uint32_t counterSignerIndex);
// The subject's attribute of `typePara` (an attribute identifier text such as
// "2.5.4.3") or, with kCertNameIssuerFlag and no identifier, the issuer's
// common name, as UTF-16 with its terminator. Writes at most `count`
// characters (the text cut, always terminated); answers the characters the
// whole text needs (its terminator included) without a buffer, else the
// characters written; 1 (an empty text) when the name has no such attribute.
typedef uint32_t (*CertGetNameStringWFunction)(const CertContext* cert, uint32_t type, uint32_t flags,
                                               const void* typePara, char16_t* out, uint32_t count);

int32_t WinVerifyTrust(intptr_t window, const Guid* action, TrustData* data);
ProviderData* WTHelperProvDataFromStateData(void* state);
ProviderSigner* WTHelperGetProvSignerFromChain(ProviderData* data, uint32_t signer, int32_t counterSigner,
                                               uint32_t counterSignerIndex);
uint32_t CertGetNameStringW(const CertContext* cert, uint32_t type, uint32_t flags, const void* typePara,
                            char16_t* out, uint32_t count);

// Adds "wintrust.dll" and "crypt32.dll" to the Win32 kit's modules (a name
// already there is left alone).
void RegisterWinTrustModules();
void UnregisterWinTrustModules();
} // namespace wintrust

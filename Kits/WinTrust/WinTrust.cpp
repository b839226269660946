#include "Kits/WinTrust/WinTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kits/Win32/Win32System.h"

namespace wintrust
{
const Guid kActionGenericVerifyV2 = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

struct CertContext
{
    X509* certificate = nullptr;
};

namespace
{
// The signature is read whole; a larger one is refused.
constexpr size_t kMaxSignatureBytes = 1u << 20;
// The library file itself (read from its descriptor).
constexpr size_t kMaxFileBytes = size_t(1) << 30;

// What a verification keeps until the close action.
struct VerifyState
{
    ProviderData data = {};
    ProviderSigner signer = {};
    std::vector<ProviderCert> certs;
    std::vector<CertContext> contexts;

    ~VerifyState()
    {
        for (CertContext& context : contexts)
            X509_free(context.certificate);
    }
};

bool SameGuid(const Guid& a, const Guid& b)
{
    return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf8Of(const char16_t* text)
{
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD;
        }
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 to UTF-16 (a bad sequence becomes U+FFFD).
std::u16string Utf16Of(const unsigned char* text, size_t length)
{
    std::u16string out;
    for (size_t i = 0; i < length;)
    {
        const unsigned char b = text[i];
        uint32_t c = 0xFFFD;
        size_t n = 1;
        if (b < 0x80)
            c = b;
        else if ((b & 0xE0) == 0xC0)
            c = b & 0x1F, n = 2;
        else if ((b & 0xF0) == 0xE0)
            c = b & 0x0F, n = 3;
        else if ((b & 0xF8) == 0xF0)
            c = b & 0x07, n = 4;
        if (i + n > length)
            n = 1, c = 0xFFFD;
        for (size_t k = 1; k < n; ++k)
        {
            if ((text[i + k] & 0xC0) != 0x80)
            {
                c = 0xFFFD;
                n = k;
                break;
            }
            c = (c << 6) | (text[i + k] & 0x3F);
        }
        i += n;
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

// The bytes of an open descriptor from its start; false for anything that
// is not a regular file of at most `limit` bytes.
bool ReadDescriptor(int fd, size_t limit, std::vector<unsigned char>& out)
{
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > limit)
        return false;
    out.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < out.size())
    {
        const ssize_t got = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool ReadSignature(const std::string& path, std::vector<unsigned char>& out)
{
    const int fd = open((path + ".sig").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = ReadDescriptor(fd, kMaxSignatureBytes, out);
    close(fd);
    return read;
}

bool HasTestPolicy(X509* certificate)
{
    CERTIFICATEPOLICIES* policies =
        static_cast<CERTIFICATEPOLICIES*>(X509_get_ext_d2i(certificate, NID_certificate_policies, nullptr, nullptr));
    if (policies == nullptr)
        return false;
    bool found = false;
    for (int i = 0; i < sk_POLICYINFO_num(policies) && !found; ++i)
    {
        char text[128];
        const POLICYINFO* info = sk_POLICYINFO_value(policies, i);
        if (OBJ_obj2txt(text, sizeof(text), info->policyid, 1) > 0)
            found = std::strcmp(text, kTestSigningPolicy) == 0;
    }
    CERTIFICATEPOLICIES_free(policies);
    return found;
}

// Verifies the signature over the content and builds the signer's chain;
// the state on success.
int32_t Verify(const std::vector<unsigned char>& content, const std::vector<unsigned char>& signature,
               VerifyState*& state)
{
    int32_t result = kTrustBadSignature;
    const unsigned char* cursor = signature.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(signature.size()));
    X509_STORE* store = X509_STORE_new();
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    X509_STORE_CTX* chainContext = nullptr;
    STACK_OF(X509)* carried = nullptr;
    STACK_OF(X509)* signers = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (cms == nullptr || store == nullptr || data == nullptr || content.size() > size_t(INT32_MAX))
    {
        result = kTrustBadFormat;
    }
    else if (OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed && X509_STORE_set_default_paths(store) == 1 &&
             X509_STORE_set_purpose(store, X509_PURPOSE_ANY) == 1 &&
             CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) == 1)
    {
        signers = CMS_get0_signers(cms);
        carried = CMS_get1_certs(cms);
        chainContext = X509_STORE_CTX_new();
        const int signerCount = signers != nullptr ? sk_X509_num(signers) : 0;
        if (signerCount >= 1 && chainContext != nullptr &&
            X509_STORE_CTX_init(chainContext, store, sk_X509_value(signers, 0), carried) == 1 &&
            X509_STORE_CTX_set_purpose(chainContext, X509_PURPOSE_ANY) == 1 &&
            X509_verify_cert(chainContext) == 1 && (chain = X509_STORE_CTX_get1_chain(chainContext)) != nullptr)
        {
            state = new VerifyState();
            const int count = sk_X509_num(chain);
            state->contexts.resize(static_cast<size_t>(count));
            state->certs.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
            {
                X509* certificate = sk_X509_value(chain, i);
                X509_up_ref(certificate);
                state->contexts[static_cast<size_t>(i)].certificate = certificate;
                ProviderCert& cert = state->certs[static_cast<size_t>(i)];
                cert.size = sizeof(ProviderCert);
                cert.cert = &state->contexts[static_cast<size_t>(i)];
                cert.selfSigned = (X509_get_extension_flags(certificate) & EXFLAG_SS) != 0 ? 1 : 0;
                // The verified chain ends at its trust anchor.
                cert.trustedRoot = i == count - 1 && cert.selfSigned ? 1 : 0;
                cert.testCert = HasTestPolicy(certificate) ? 1 : 0;
            }
            state->signer.size = sizeof(ProviderSigner);
            state->signer.certChainCount = static_cast<uint32_t>(count);
            state->signer.certChain = state->certs.data();
            state->data.size = sizeof(ProviderData);
            state->data.signerCount = static_cast<uint32_t>(signerCount);
            state->data.signers = &state->signer;
            result = kTrustOk;
        }
    }
    sk_X509_pop_free(chain, X509_free);
    sk_X509_free(signers);
    sk_X509_pop_free(carried, X509_free);
    X509_STORE_CTX_free(chainContext);
    BIO_free(data);
    X509_STORE_free(store);
    CMS_ContentInfo_free(cms);
    return result;
}

// The first entry of `nid` in the name, as UTF-16; false without one.
bool NameEntry(const X509_NAME* name, int nid, std::u16string& out)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return false;
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0)
        return false;
    out = Utf16Of(text, static_cast<size_t>(length));
    OPENSSL_free(text);
    return true;
}
} // namespace

int32_t WinVerifyTrust(intptr_t, const Guid* action, TrustData* data)
{
    if (action == nullptr || data == nullptr || !SameGuid(*action, kActionGenericVerifyV2))
        return kTrustActionUnknown;
    if (data->stateAction == kStateActionClose)
    {
        delete static_cast<VerifyState*>(data->stateData);
        data->stateData = nullptr;
        return kTrustOk;
    }
    data->stateData = nullptr;
    if (data->size < sizeof(TrustData) || data->unionChoice != kChoiceFile || data->file == nullptr ||
        data->file->filePath == nullptr || data->stateAction != kStateActionVerify)
        return kTrustBadFormat;
    std::vector<unsigned char> signature;
    if (!ReadSignature(Utf8Of(data->file->filePath), signature))
        return kTrustNoSignature;
    std::vector<unsigned char> content;
    if (!ReadDescriptor(static_cast<int>(data->file->file), kMaxFileBytes, content))
        return kTrustBadFormat;
    VerifyState* state = nullptr;
    const int32_t result = Verify(content, signature, state);
    data->stateData = state;
    return result;
}

ProviderData* WTHelperProvDataFromStateData(void* state)
{
    return state != nullptr ? &static_cast<VerifyState*>(state)->data : nullptr;
}

ProviderSigner* WTHelperGetProvSignerFromChain(ProviderData* data, uint32_t signer, int32_t counterSigner,
                                               uint32_t)
{
    if (data == nullptr || counterSigner != 0 || signer != 0 || data->signerCount == 0)
        return nullptr;
    return data->signers;
}

uint32_t CertGetNameStringW(const CertContext* cert, uint32_t type, uint32_t flags, const void* typePara,
                            char16_t* out, uint32_t count)
{
    std::u16string name;
    if (cert != nullptr && cert->certificate != nullptr && type == kCertNameAttrType)
    {
        const bool issuer = (flags & kCertNameIssuerFlag) != 0;
        const X509_NAME* entries =
            issuer ? X509_get_issuer_name(cert->certificate) : X509_get_subject_name(cert->certificate);
        int nid = NID_commonName;
        if (typePara != nullptr)
            nid = OBJ_txt2nid(static_cast<const char*>(typePara));
        if (nid != NID_undef && !NameEntry(entries, nid, name) && typePara == nullptr)
        {
            // Without an identifier: the first of the usual naming attributes.
            for (int fallback : {NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress})
                if (NameEntry(entries, fallback, name))
                    break;
        }
    }
    const uint32_t needed = static_cast<uint32_t>(name.size()) + 1;
    if (out == nullptr || count == 0)
        return needed;
    const uint32_t written = needed <= count ? needed : count;
    std::memcpy(out, name.data(), (written - 1) * sizeof(char16_t));
    out[written - 1] = 0;
    return written;
}

namespace
{
const win32::ModuleExport kWinTrustExports[] = {
    {"WinVerifyTrust", reinterpret_cast<void*>(&WinVerifyTrust)},
    {"WTHelperProvDataFromStateData", reinterpret_cast<void*>(&WTHelperProvDataFromStateData)},
    {"WTHelperGetProvSignerFromChain", reinterpret_cast<void*>(&WTHelperGetProvSignerFromChain)},
};
const win32::ModuleExport kCrypt32Exports[] = {
    {"CertGetNameStringW", reinterpret_cast<void*>(&CertGetNameStringW)},
};
} // namespace

void RegisterWinTrustModules()
{
    win32::AddBuiltinModule("wintrust.dll", kWinTrustExports, sizeof(kWinTrustExports) / sizeof(kWinTrustExports[0]),
                            false);
    win32::AddBuiltinModule("crypt32.dll", kCrypt32Exports, sizeof(kCrypt32Exports) / sizeof(kCrypt32Exports[0]),
                            false);
}

void UnregisterWinTrustModules()
{
    win32::RemoveBuiltinModule("wintrust.dll");
    win32::RemoveBuiltinModule("crypt32.dll");
}
} // namespace wintrust

// The VR runtime plug-in's signer check on outside data: a signature beside
// a fixed library file, checked through VerifyPluginSignature with the
// signature kit (OpenSSL parses every byte of it) against a trust store the
// input names; and certificate chains as the kit reports them, through
// CheckSignerChainNames. Whatever the bytes: no crash, a result of 0 or 1
// (resp. 0, -1, -2 or -3), and an accepted chain is exactly the accepted
// set's three name pairs, none cut.
//
// Input: a mode byte. Mode 0 (even): a 16-bit length, that many bytes of a
// PEM trust store, then the signature's bytes. Mode 1 (odd): a count byte
// (at most 5 certificates), per certificate a flag byte (bit 0 self-signed,
// bit 1 trusted root, bit 2 test certificate) and two names (subject, then
// issuer), each a 16-bit length (at most 511) and that many bytes, one
// character each.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Kits/WinTrust/WinTrust.h"
#include "Runtime/VR/Runtimes/OculusRuntime.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// The library file every signature is over.
const char kLibraryBytes[] = "\x7f" "ELF the fixed library of the signature fuzz target";

struct Workspace
{
    std::string folder;
    std::string library;
    std::string trust;
    Workspace()
    {
        char pattern[] = "/tmp/vr-plugin-signature-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        library = folder + "/OVRPlugin.so";
        trust = folder + "/trust.pem";
        std::ofstream(library, std::ios::binary).write(kLibraryBytes, sizeof(kLibraryBytes) - 1);
        setenv("SSL_CERT_FILE", trust.c_str(), 1);
        setenv("SSL_CERT_DIR", folder.c_str(), 1);
        wintrust::RegisterWinTrustModules();
    }
};

Workspace& Work()
{
    static Workspace work;
    return work;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The fuzzed chain as the kit would report it.
struct FuzzedCert
{
    std::u16string subject;
    std::u16string issuer;
};
std::vector<FuzzedCert> s_Certs;

uint32_t FuzzedName(const wintrust::CertContext* cert, uint32_t type, uint32_t flags, const void*, char16_t* out,
                    uint32_t count)
{
    const size_t index = reinterpret_cast<uintptr_t>(cert) - 1;
    if (type != wintrust::kCertNameAttrType || index >= s_Certs.size())
        return 0;
    const std::u16string& name =
        (flags & wintrust::kCertNameIssuerFlag) != 0 ? s_Certs[index].issuer : s_Certs[index].subject;
    const uint32_t needed = uint32_t(name.size()) + 1;
    if (out == nullptr || count == 0)
        return needed;
    const uint32_t written = needed <= count ? needed : count;
    std::memcpy(out, name.data(), (written - 1) * sizeof(char16_t));
    out[written - 1] = 0;
    return written;
}

std::u16string TakeName(FuzzInput& input)
{
    const size_t length = input.Take<uint16_t>() % 512;
    const std::vector<uint8_t> bytes = input.TakeBytes(length);
    return std::u16string(bytes.begin(), bytes.end());
}

void CheckChain(FuzzInput& input)
{
    const size_t count = input.Take<uint8_t>() % 6;
    s_Certs.clear();
    std::vector<wintrust::ProviderCert> certs(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t flags = input.Take<uint8_t>();
        certs[i].size = sizeof(wintrust::ProviderCert);
        certs[i].cert = reinterpret_cast<const wintrust::CertContext*>(i + 1);
        certs[i].selfSigned = flags & 1;
        certs[i].trustedRoot = (flags >> 1) & 1;
        certs[i].testCert = (flags >> 2) & 1;
        FuzzedCert cert;
        cert.subject = TakeName(input);
        cert.issuer = TakeName(input);
        s_Certs.push_back(cert);
    }
    wintrust::ProviderSigner signer = {sizeof(signer), uint32_t(count), certs.data()};
    const OculusSignerNameList names = GetExpectedSignerChainNames();
    for (size_t set = 0; set < names.count; ++set)
    {
        const int32_t result = CheckSignerChainNames(names.sets[set], &signer, &FuzzedName);
        FUZZ_CHECK(result == 0 || result == -1 || result == -2 || result == -3);
        if (result != 0)
            continue;
        FUZZ_CHECK(count == 3);
        for (size_t i = 0; i < 3; ++i)
        {
            FUZZ_CHECK(s_Certs[i].subject == names.sets[set].pairs[i].subject);
            FUZZ_CHECK(s_Certs[i].issuer == names.sets[set].pairs[i].issuer);
            FUZZ_CHECK(s_Certs[i].subject.size() < 400 && s_Certs[i].issuer.size() < 400);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Work();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    if ((mode & 1) != 0)
    {
        CheckChain(input);
        return 0;
    }
    Workspace& work = Work();
    const size_t trustLength = input.Take<uint16_t>();
    Write(work.trust, input.TakeBytes(trustLength));
    Write(work.library + ".sig", input.TakeRest());
    const int32_t result = VerifyPluginSignature(work.library.c_str());
    FUZZ_CHECK(result == 0 || result == 1);
    return 0;
}

namespace
{
std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AppendName(std::vector<uint8_t>& out, const std::u16string& name)
{
    out.push_back(uint8_t(name.size() & 0xFF));
    out.push_back(uint8_t(name.size() >> 8));
    for (char16_t c : name)
        out.push_back(uint8_t(c));
}

std::vector<uint8_t> ChainInput(const std::vector<std::pair<uint8_t, std::pair<std::u16string, std::u16string>>>& certs)
{
    std::vector<uint8_t> out = {1, uint8_t(certs.size())};
    for (const auto& cert : certs)
    {
        out.push_back(cert.first);
        AppendName(out, cert.second.first);
        AppendName(out, cert.second.second);
    }
    return out;
}
} // namespace

// vr_plugin_signature: a signature of each tools/vr-sign kind over the fixed
// file with its own root as the trust store (the good one accepted), and
// chains of the default accepted names: matching, two long, with a test
// certificate, an untrusted self-signed root, names differing in case and a
// name past 400 characters.
void SeedVRPluginSignature(const std::filesystem::path& folder)
{
    const std::filesystem::path tool = folder / ".." / "tools" / "vr-sign";
    char pattern[] = "/tmp/vr-plugin-signature-seeds-XXXXXX";
    const std::string scratch = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    const std::string library = scratch + "/OVRPlugin.so";
    std::ofstream(library, std::ios::binary).write(kLibraryBytes, sizeof(kLibraryBytes) - 1);
    for (const char* kind : {"good", "two", "four", "untrusted", "testsign", "other", "case"})
    {
        const std::string chain = scratch + "/" + kind;
        const std::string make = "'" + tool.string() + "' chain '" + chain + "' " + kind + " && '" + tool.string() +
                                 "' sign '" + chain + "' '" + library + "'";
        if (std::system(make.c_str()) != 0)
            continue;
        const std::vector<uint8_t> root = FileBytes(chain + "/root.pem");
        std::vector<uint8_t> input = {0, uint8_t(root.size() & 0xFF), uint8_t(root.size() >> 8)};
        input.insert(input.end(), root.begin(), root.end());
        const std::vector<uint8_t> signature = FileBytes(library + ".sig");
        input.insert(input.end(), signature.begin(), signature.end());
        FuzzSeed(folder, "vr_plugin_signature", (std::string("signature-") + kind).c_str(), input);
    }
    std::system(("rm -rf '" + scratch + "'").c_str());
    const OculusSignerNameList names = GetExpectedSignerChainNames();
    if (names.count == 0)
        return;
    const OculusSignerNamePair* pairs = names.sets[0].pairs;
    auto cert = [](uint8_t flags, const char16_t* subject, const char16_t* issuer)
    { return std::make_pair(flags, std::make_pair(std::u16string(subject), std::u16string(issuer))); };
    FuzzSeed(folder, "vr_plugin_signature", "chain-accepted",
             ChainInput({cert(0, pairs[0].subject, pairs[0].issuer), cert(0, pairs[1].subject, pairs[1].issuer),
                         cert(3, pairs[2].subject, pairs[2].issuer)}));
    FuzzSeed(folder, "vr_plugin_signature", "chain-two",
             ChainInput({cert(0, pairs[0].subject, pairs[0].issuer), cert(3, pairs[2].subject, pairs[2].issuer)}));
    FuzzSeed(folder, "vr_plugin_signature", "chain-test-certificate",
             ChainInput({cert(4, pairs[0].subject, pairs[0].issuer), cert(0, pairs[1].subject, pairs[1].issuer),
                         cert(3, pairs[2].subject, pairs[2].issuer)}));
    FuzzSeed(folder, "vr_plugin_signature", "chain-untrusted-root",
             ChainInput({cert(0, pairs[0].subject, pairs[0].issuer), cert(0, pairs[1].subject, pairs[1].issuer),
                         cert(1, pairs[2].subject, pairs[2].issuer)}));
    std::u16string lower(pairs[0].subject);
    for (char16_t& c : lower)
        c = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    FuzzSeed(folder, "vr_plugin_signature", "chain-case",
             ChainInput({cert(0, lower.c_str(), pairs[0].issuer), cert(0, pairs[1].subject, pairs[1].issuer),
                         cert(3, pairs[2].subject, pairs[2].issuer)}));
    const std::u16string longName = std::u16string(pairs[0].subject) + std::u16string(420, u'x');
    FuzzSeed(folder, "vr_plugin_signature", "chain-long-name",
             ChainInput({cert(0, longName.c_str(), pairs[0].issuer), cert(0, pairs[1].subject, pairs[1].issuer),
                         cert(3, pairs[2].subject, pairs[2].issuer)}));
}
FUZZ_SEEDS(SeedVRPluginSignature)

#pragma once

// Version resources and the smallest PE image that carries one, for the
// readers' tests and fuzz seeds: a VS_VERSIONINFO tree (fixed part, one
// string table, the translation) inside a one-section image whose resource
// tree holds it as type 16, name 1, language 0x409.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport
{
struct VersionTexts
{
    std::u16string company = u"Orvex Tests";
    std::u16string description = u"Probe module";
    std::u16string product = u"Pr\u00fcfer";
};

inline void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (8 * i));
}

inline void Pad4(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// One node: length, value length (units for text), type, key, value, children.
inline std::vector<uint8_t> VersionNode(const std::u16string& key, bool text, const std::vector<uint8_t>& value,
                                        const std::vector<std::vector<uint8_t>>& children)
{
    std::vector<uint8_t> out(6, 0);
    for (char16_t c : key + u'\0')
        out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
    Pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const std::vector<uint8_t>& child : children)
    {
        Pad4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    Put16(out, 0, uint32_t(out.size()));
    Put16(out, 2, uint32_t(text ? value.size() / 2 : value.size()));
    Put16(out, 4, text ? 1 : 0);
    return out;
}

inline std::vector<uint8_t> TextValue(const std::u16string& text)
{
    std::vector<uint8_t> out;
    for (char16_t c : text + u'\0')
        out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
    return out;
}

// File version 1.2.3.4, product version 5.6.7.8, flags 0x20, OS 4, type 2, subtype 0.
inline std::vector<uint8_t> VersionResource(const VersionTexts& texts = VersionTexts())
{
    std::vector<uint8_t> fixed(52, 0);
    const uint32_t words[] = {0xFEEF04BD, 0x10000, 0x10002, 0x30004, 0x50006, 0x70008, 0x3F, 0x20, 4, 2, 0, 0, 0};
    for (int i = 0; i < 13; ++i)
        Put32(fixed, 4 * i, words[i]);
    const std::vector<uint8_t> table =
        VersionNode(u"040904b0", true, {},
                    {VersionNode(u"CompanyName", true, TextValue(texts.company), {}),
                     VersionNode(u"FileDescription", true, TextValue(texts.description), {}),
                     VersionNode(u"ProductName", true, TextValue(texts.product), {})});
    const std::vector<uint8_t> strings = VersionNode(u"StringFileInfo", true, {}, {table});
    const std::vector<uint8_t> vars =
        VersionNode(u"VarFileInfo", true, {}, {VersionNode(u"Translation", false, {0x09, 0x04, 0xB0, 0x04}, {})});
    return VersionNode(u"VS_VERSION_INFO", false, fixed, {strings, vars});
}

// A PE32 image with one ".rsrc" section (file offset 0x200, address 0x1000).
inline std::vector<uint8_t> PortableImage(const std::vector<uint8_t>& resource)
{
    std::vector<uint8_t> rsrc(0x58, 0);
    Put16(rsrc, 0x0E, 1);                  // root: one id entry
    Put32(rsrc, 0x10, 16);                 // type 16
    Put32(rsrc, 0x14, 0x80000000u | 0x18); // to the name level
    Put16(rsrc, 0x18 + 0x0E, 1);
    Put32(rsrc, 0x18 + 0x10, 1); // name 1
    Put32(rsrc, 0x18 + 0x14, 0x80000000u | 0x30);
    Put16(rsrc, 0x30 + 0x0E, 1);
    Put32(rsrc, 0x30 + 0x10, 0x409);  // language
    Put32(rsrc, 0x30 + 0x14, 0x48);   // to the data entry
    Put32(rsrc, 0x48, 0x1000 + 0x58); // the resource's address
    Put32(rsrc, 0x4C, uint32_t(resource.size()));
    rsrc.insert(rsrc.end(), resource.begin(), resource.end());

    std::vector<uint8_t> image(0x200, 0);
    image[0] = 'M', image[1] = 'Z';
    Put32(image, 0x3C, 0x40);
    image[0x40] = 'P', image[0x41] = 'E';
    Put16(image, 0x44, 0x14C); // machine
    Put16(image, 0x46, 1);     // one section
    Put16(image, 0x54, 224);   // optional header size
    const size_t optional = 0x58;
    Put16(image, optional, 0x10B);
    Put32(image, optional + 92, 16);          // data directories
    Put32(image, optional + 96 + 16, 0x1000); // resources
    Put32(image, optional + 96 + 20, uint32_t(rsrc.size()));
    const size_t section = optional + 224;
    std::memcpy(image.data() + section, ".rsrc", 5);
    Put32(image, section + 8, uint32_t(rsrc.size()));
    Put32(image, section + 12, 0x1000);
    Put32(image, section + 16, uint32_t(rsrc.size()));
    Put32(image, section + 20, 0x200);
    image.insert(image.end(), rsrc.begin(), rsrc.end());
    return image;
}
} // namespace testsupport

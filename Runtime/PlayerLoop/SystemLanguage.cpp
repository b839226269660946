/*
 * Maps the engine's language number to a two-letter code by table index and returns a fixed
 * platform name; nothing is stored.
 */
#include "Runtime/PlayerLoop/SystemLanguage.h"

namespace
{
// Indexed by the engine's language number.
const char* const kLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
    "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
    "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
};
constexpr int kLanguageCodeCount = sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]);
static_assert(kLanguageCodeCount == 40, "one code per language number 0..39");
} // namespace

CoreString SystemLanguageToCode(int language)
{
    // Both ends are checked before indexing: 39 gives "vi", while -1 and 40 give the empty string.
    if (language < 0 || language >= kLanguageCodeCount)
        return CoreString();
    return CoreString(kLanguageCodes[language]);
}

CoreString GetPlatformName()
{
    return CoreString("WindowsPlayer");
}

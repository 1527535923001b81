#include "storeops/translator.h"

#include "translator/translator_tables.h"

#include <packreader/res_loader.h>
#include <toolbox/kivra_path_info.h>

namespace storeops::Translator {

namespace {

const std::u16string unknownPinyin = u"(*)";

// Several print requests may make the first call at once: a function-local static is built exactly
// once and every other caller waits until it is complete, so no one reads a half-filled table.
const TranslatorTables& tables()
{
    static const TranslatorTables loaded
        = TranslatorTables::fromPack(*resource::ResLoader::get(toolbox::kivraPathInfo()->sorbanePakPath()));
    return loaded;
}

} // namespace

bool isInGB2312(char16_t c)
{
    return tables().isInGb2312(c);
}

std::u16string toPinyin(char16_t c)
{
    const std::u16string* pinyin = tables().pinyin(c);
    return pinyin ? *pinyin : unknownPinyin;
}

std::u16string toPinyin(const std::u16string& text)
{
    std::u16string result;
    for (const char16_t c : text)
        result += toPinyin(c);
    return result;
}

std::u16string toSimplifiedChinese(const std::u16string& text)
{
    const TranslatorTables& loaded = tables();
    std::u16string result = text;
    for (char16_t& c : result)
        c = loaded.simplified(c);
    return result;
}

std::u16string toTraditionalChinese(const std::u16string& text)
{
    const TranslatorTables& loaded = tables();
    std::u16string result = text;
    for (char16_t& c : result)
        c = loaded.traditional(c);
    return result;
}

} // namespace storeops::Translator

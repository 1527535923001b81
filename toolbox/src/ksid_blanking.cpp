#include "toolbox/ksid_blanking.h"

#include "ksid/ksid_scan.h"
#include "ksid/text_edits.h"

namespace toolbox {

QString maskKsid(const QString& text, KsidMasking masking)
{
    return ksid::applied(text, ksid::ksidEdits(text, masking));
}

QString blankKsid(const QString& text)
{
    return maskKsid(text, KsidMasking::Blank);
}

} // namespace toolbox

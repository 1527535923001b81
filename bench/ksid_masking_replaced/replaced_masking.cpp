/*
 * Masks the login key by finding its edits in the text, then applying them.
 */
#include "replaced_masking.h"

#include "ksid/ksid_scan.h"
#include "ksid/text_edits.h"

namespace replaced_masking {

QString maskKsid(const QString& text, toolbox::KsidMasking masking)
{
    return toolbox::ksid::applied(text, ksid::ksidEdits(text, masking));
}

} // namespace replaced_masking

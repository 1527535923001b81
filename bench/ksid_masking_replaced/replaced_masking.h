#pragma once

#include <toolbox/ksid_blanking.h>

#include <QString>

// The login key's masking as it was before its readings of escape levels, kept only so that the bench
// measures the masking beside the one it replaced, in one process on one text.
namespace replaced_masking {

QString maskKsid(const QString& text, toolbox::KsidMasking masking);

} // namespace replaced_masking

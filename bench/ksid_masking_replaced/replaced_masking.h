#pragma once

#include <toolbox/ksid_blanking.h>

#include <QString>

// The login key's masking as it was before its readings of escape levels, kept only so that the bench
// measures the masking beside the one it replaced, in one process on one text. It shares the edits and hex
// digits of the masking's own sources, which it had then as they are now.
namespace replaced_masking {

QString maskKsid(const QString& text, toolbox::KsidMasking masking);

} // namespace replaced_masking

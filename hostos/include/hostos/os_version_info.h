#pragma once

#include <common/ref_ptr.h>

#include <QString>

namespace hostos {

// The operating system the process runs on, fixed when the object is made: version numbers from the
// kernel release, the product name from os-release, the machine architecture and the effective user.
// Immutable after construction, so any thread may read it.
class OSVersionInfo
{
public:
    OSVersionInfo();
    // Reads "etc/os-release" (or "usr/lib/os-release") under systemRoot instead of "/".
    explicit OSVersionInfo(const QString& systemRoot);

    int majorVersion() const { return majorVersion_; }
    int minorVersion() const { return minorVersion_; }
    // Both name Windows releases; no Linux system is one of them.
    bool isXP() const { return false; }
    bool isWin8() const { return false; }
    QString caption() const { return caption_; }
    QString csdVersion() const { return csdVersion_; }
    // "x64" on x86_64, otherwise the machine name the kernel reports (for instance "aarch64").
    QString architecture() const { return architecture_; }
    QString currentUserName() const { return currentUserName_; }
    bool isX64() const { return architecture_ == QLatin1String("x64"); }
    bool isX86() const { return architecture_ == QLatin1String("x86"); }

private:
    int majorVersion_ = 0;
    int minorVersion_ = 0;
    QString caption_;
    QString csdVersion_;
    QString architecture_;
    QString currentUserName_;
};

// The process's one instance, made on the first call (from any thread).
common::RefPtr<OSVersionInfo> oSVersionInfo();

} // namespace hostos

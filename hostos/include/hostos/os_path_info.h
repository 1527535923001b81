#pragma once

#include <common/ref_ptr.h>

#include <QString>

namespace hostos {

// The folders and system tools the programs need, fixed when the object is made.
// Linux has no Windows system folder, printing scripts or system tools: those texts stay empty.
// Immutable after construction, so any thread may read it.
class OSPathInfo
{
public:
    OSPathInfo();

    QString dirTemp() const { return dirTemp_; }
    QString dirSystem() const { return dirSystem_; }
    QString dirAppdata() const { return dirAppdata_; }
    QString dirDesktop() const { return dirDesktop_; }
    QString dirPScript() const { return dirPScript_; }
    QString exeCommand() const { return exeCommand_; }
    QString exeRundll() const { return exeRundll_; }
    QString exeCScript() const { return exeCScript_; }
    QString exePnputil() const { return exePnputil_; }

private:
    QString dirTemp_;
    QString dirSystem_;
    QString dirAppdata_;
    QString dirDesktop_;
    QString dirPScript_;
    QString exeCommand_;
    QString exeRundll_;
    QString exeCScript_;
    QString exePnputil_;
};

// The process's one instance, made on the first call (from any thread).
common::RefPtr<OSPathInfo> oSPathInfo();

} // namespace hostos

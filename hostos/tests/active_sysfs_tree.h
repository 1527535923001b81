#pragma once

#include "hostos/print/device_root.h"
#include "testsupport/sysfs_tree.h"

// A sysfs tree that hostos' device scans read instead of the machine's while it lives.
class ActiveSysfsTree : public testsupport::SysfsTree
{
public:
    ActiveSysfsTree() { hostos::print::DeviceRoot::set(root()); }
    ~ActiveSysfsTree() { hostos::print::DeviceRoot::set(QString()); }
};

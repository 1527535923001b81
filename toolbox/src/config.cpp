#include "toolbox/config.h"

#include <common/qstring_conversion.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace toolbox {
namespace {

const int kDefaultPorts[] = { 6555, 6556, 6557, 6558 };
constexpr int kTableSize = 4 * sizeof(std::int32_t);

static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t)
        && std::atomic<std::int32_t>::is_always_lock_free,
    "the shared table's words are plain aligned 32-bit words");

QString tableKey()
{
    return common::get_qstring(std::wstring(L"Local\\Dumel_Kivra_"))
        + common::get_qstring(std::wstring(L"PORT_LIST"));
}

} // namespace

Config* Config::get()
{
    static Config config;
    return &config;
}

Config::Config()
    : table_(tableKey())
{
    // The create's own outcome says who fills the table, so two programs starting together can't both
    // write the defaults over ports the agent has stored in between.
    if (table_.create(kTableSize, QSharedMemory::ReadWrite)) {
        for (int slot = 0; slot < SlotCount; ++slot)
            setPort(static_cast<Slot>(slot), kDefaultPorts[slot]);
    } else if (table_.error() == QSharedMemory::AlreadyExists) {
        table_.attach(QSharedMemory::ReadWrite);
    }
}

int Config::port(Slot slot) const
{
    if (!table_.isAttached())
        return kDefaultPorts[slot];
    const auto* words = static_cast<const std::atomic<std::int32_t>*>(table_.constData());
    const int port = words[slot].load(std::memory_order_relaxed);
    // A fresh table reads 0 until its creator has written the defaults.
    return port != 0 ? port : kDefaultPorts[slot];
}

void Config::setPort(Slot slot, int port)
{
    if (!table_.isAttached())
        return;
    auto* words = static_cast<std::atomic<std::int32_t>*>(table_.data());
    words[slot].store(port, std::memory_order_relaxed);
}

QString Config::version() const
{
    return QStringLiteral("4.2.3");
}

} // namespace toolbox

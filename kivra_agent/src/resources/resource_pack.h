#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace resource {
class ResLoader;
}

namespace kivra_agent {

// The agent's reader of the web application's resource pack. The updater replaces the pack by rename
// while the agent runs, and a pack may be missing when the first page is asked for: so the pack is opened
// again whenever the file at the path is another one (device, inode, size or modification time changed),
// rather than kept open for the whole run as the process-wide loaders are.
//
// Threads: any; one lock serialises the reads (the agent's IPC thread is their only caller).
class ResourcePack
{
public:
    explicit ResourcePack(const QString& packPath);
    ~ResourcePack();
    ResourcePack(const ResourcePack&) = delete;
    ResourcePack& operator=(const ResourcePack&) = delete;

    // The agent's own pack, "sorbane.pak" in the program's Resources folder.
    static ResourcePack& agentPack();

    // Reads from another pack from now on; tests point the agent's pack at their own.
    void setPackPath(const QString& packPath);
    QString packPath() const;

    // The whole entry; nothing for a missing or empty entry, a missing pack, a read that stops short, or
    // an entry declaring more than resource::maxEntrySize (refused before anything is allocated).
    std::optional<QByteArray> read(const QString& name);

private:
    struct FileIdentity
    {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = -1;
        long long modifiedNs = 0;
        bool operator==(const FileIdentity& other) const;
    };
    static std::optional<FileIdentity> identityOf(const QString& path);

    mutable std::mutex packMutex_; // guards everything below
    QString packPath_;
    std::optional<FileIdentity> openedIdentity_;
    std::unique_ptr<resource::ResLoader> loader_;
};

} // namespace kivra_agent

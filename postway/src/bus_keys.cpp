#include "bus_keys.h"

#include "postway/bus_authentication.h"

#include <hostos/runtime_folder.h>

#include <QFile>

#include <zmq.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PostwayNameSpace {

namespace keys {
namespace {

constexpr std::size_t kKeySize = BusKeys::kKeySize;
constexpr std::size_t kPairSize = 2 * kKeySize;
// Z85 text of one key and its terminating zero.
constexpr std::size_t kTextSize = 41;

const char kAgentKeysName[] = "bus_agent_keys";
const char kAgentPublicKeyName[] = "bus_agent_public_key";
const char kClientKeysName[] = "bus_client_keys";

std::string findFolder()
{
    const QString folder = hostos::privateRuntimeFolder();
    return folder.isEmpty() ? std::string() : QFile::encodeName(folder).toStdString();
}

// Every call of a client reads keys: the folder is looked up and checked once per process.
std::string pathOf(const char* name)
{
    static const std::string folder = findFolder();
    return folder.empty() ? std::string() : folder + '/' + name;
}

enum class FileState { Valid, Missing, Invalid };

// Moves exactly `size` bytes with read or write, going on after a signal; false on an error or an early end.
template <typename Byte, typename Transfer>
bool transferExactly(int fd, Byte* buffer, std::size_t size, Transfer transfer)
{
    while (size > 0) {
        const ssize_t count = transfer(fd, buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Another account's file, a link, or one others may read holds no key of ours.
FileState readKeyFile(const char* name, std::size_t size, std::string& content)
{
    content.clear();
    const std::string path = pathOf(name);
    if (path.empty())
        return FileState::Invalid;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? FileState::Missing : FileState::Invalid;
    struct stat info
    {
    };
    std::string bytes(size, '\0');
    const bool valid = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
        && (info.st_mode & 07777) == 0600 && info.st_size == static_cast<off_t>(size)
        && transferExactly(fd, bytes.data(), bytes.size(), ::read);
    close(fd);
    if (!valid)
        return FileState::Invalid;
    content = std::move(bytes);
    return FileState::Valid;
}

KeyPair pairOf(const std::string& bytes)
{
    if (bytes.size() != kPairSize)
        return {};
    return { bytes.substr(0, kKeySize), bytes.substr(kKeySize) };
}

std::string textOf(const std::string& key)
{
    char text[kTextSize] = {};
    if (key.size() != kKeySize
        || !zmq_z85_encode(text, reinterpret_cast<const uint8_t*>(key.data()), kKeySize))
        return std::string();
    return text;
}

std::string keyOf(const char* text)
{
    std::string key(kKeySize, '\0');
    if (!zmq_z85_decode(reinterpret_cast<uint8_t*>(key.data()), text))
        return std::string();
    return key;
}

// Whether the public key belongs to the secret one: a half-replaced or tampered pair does not.
bool isConsistent(const KeyPair& pair)
{
    const std::string secretText = textOf(pair.secretKey);
    char publicText[kTextSize] = {};
    return !secretText.empty() && zmq_curve_public(publicText, secretText.c_str()) == 0
        && keyOf(publicText) == pair.publicKey;
}

KeyPair newPair()
{
    char publicText[kTextSize] = {};
    char secretText[kTextSize] = {};
    if (zmq_curve_keypair(publicText, secretText) != 0)
        return {};
    return { keyOf(publicText), keyOf(secretText) };
}

// Written beside the file and then put in place whole: moved over an invalid one (only the agent, which
// holds its lock, replaces) or linked under a free name, which fails when another program was first.
bool publish(const char* name, const std::string& content, bool replace)
{
    const std::string path = pathOf(name);
    if (path.empty())
        return false;
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = fchmod(fd, 0600) == 0 && transferExactly(fd, content.data(), content.size(), ::write)
        && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    bool placed = false;
    if (written && replace)
        placed = rename(temporary.c_str(), path.c_str()) == 0;
    else if (written)
        placed = link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    if (!placed || !replace)
        unlink(temporary.c_str());
    return placed;
}

std::string pairBytes(const KeyPair& pair)
{
    return pair.publicKey + pair.secretKey;
}

// A valid, consistent pair under the name afterwards, the one found there when it was one.
bool keepOrReplacePair(const char* name)
{
    std::string bytes;
    const FileState state = readKeyFile(name, kPairSize, bytes);
    if (state == FileState::Valid && isConsistent(pairOf(bytes)))
        return true;
    const KeyPair pair = newPair();
    if (!pair.valid() || !publish(name, pairBytes(pair), state != FileState::Missing))
        return false;
    return readKeyFile(name, kPairSize, bytes) == FileState::Valid && isConsistent(pairOf(bytes));
}

} // namespace

KeyPair agentKeys()
{
    std::string bytes;
    readKeyFile(kAgentKeysName, kPairSize, bytes);
    return pairOf(bytes);
}

std::string agentPublicKey()
{
    std::string key;
    readKeyFile(kAgentPublicKeyName, kKeySize, key);
    return key;
}

KeyPair clientKeys()
{
    std::string bytes;
    const FileState state = readKeyFile(kClientKeysName, kPairSize, bytes);
    if (state == FileState::Missing) {
        const KeyPair pair = newPair();
        if (pair.valid() && publish(kClientKeysName, pairBytes(pair), false))
            readKeyFile(kClientKeysName, kPairSize, bytes);
    }
    return pairOf(bytes);
}

bool createOrKeepAll()
{
    if (!zmq_has("curve") || !keepOrReplacePair(kAgentKeysName) || !keepOrReplacePair(kClientKeysName))
        return false;
    // The public half the clients read follows the agent's pair.
    const KeyPair agent = agentKeys();
    if (!agent.valid())
        return false;
    if (agentPublicKey() != agent.publicKey && !publish(kAgentPublicKeyName, agent.publicKey, true))
        return false;
    return agentPublicKey() == agent.publicKey;
}

} // namespace keys

bool BusKeys::CreateOrKeep()
{
    return keys::createOrKeepAll();
}

bool BusKeys::Exist()
{
    return !keys::agentPublicKey().empty();
}

} // namespace PostwayNameSpace

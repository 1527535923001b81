#include <packreader/res_loader.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

using resource::maxEntrySize;
using resource::ResLoader;

namespace {

// libzip writes only honest headers, so the hostile packs are laid out here byte by byte: one entry,
// its sizes declared at will, with a zip64 field when the declared size needs one.
template <typename T> void put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct PackEntry
{
    QByteArray name;
    QByteArray deflated; // raw deflate data
    quint32 crc;
    quint64 declaredSize;
};

QByteArray packBytes(const PackEntry& e)
{
    const bool zip64 = e.declaredSize >= 0xFFFFFFFFull;
    const quint32 declared32 = zip64 ? 0xFFFFFFFFu : static_cast<quint32>(e.declaredSize);
    const quint32 compressed = static_cast<quint32>(e.deflated.size());

    QByteArray pack;
    put<quint32>(pack, 0x04034b50u);
    put<quint16>(pack, zip64 ? 45 : 20);
    put<quint16>(pack, 0); // flags
    put<quint16>(pack, 8); // deflate
    put<quint32>(pack, 0); // time and date
    put<quint32>(pack, e.crc);
    put<quint32>(pack, zip64 ? 0xFFFFFFFFu : compressed);
    put<quint32>(pack, declared32);
    put<quint16>(pack, static_cast<quint16>(e.name.size()));
    put<quint16>(pack, zip64 ? 20 : 0);
    pack += e.name;
    if (zip64) {
        put<quint16>(pack, 0x0001);
        put<quint16>(pack, 16);
        put<quint64>(pack, e.declaredSize);
        put<quint64>(pack, compressed);
    }
    pack += e.deflated;

    const quint32 directoryOffset = static_cast<quint32>(pack.size());
    put<quint32>(pack, 0x02014b50u);
    put<quint16>(pack, zip64 ? 45 : 20); // made by
    put<quint16>(pack, zip64 ? 45 : 20); // needed
    put<quint16>(pack, 0);
    put<quint16>(pack, 8);
    put<quint32>(pack, 0);
    put<quint32>(pack, e.crc);
    put<quint32>(pack, compressed);
    put<quint32>(pack, declared32);
    put<quint16>(pack, static_cast<quint16>(e.name.size()));
    put<quint16>(pack, zip64 ? 12 : 0);
    put<quint16>(pack, 0); // comment
    put<quint16>(pack, 0); // disk
    put<quint16>(pack, 0); // internal attributes
    put<quint32>(pack, 0); // external attributes
    put<quint32>(pack, 0); // local header offset
    pack += e.name;
    if (zip64) {
        put<quint16>(pack, 0x0001);
        put<quint16>(pack, 8);
        put<quint64>(pack, e.declaredSize);
    }
    const quint32 directorySize = static_cast<quint32>(pack.size()) - directoryOffset;

    put<quint32>(pack, 0x06054b50u);
    put<quint16>(pack, 0);
    put<quint16>(pack, 0);
    put<quint16>(pack, 1);
    put<quint16>(pack, 1);
    put<quint32>(pack, directorySize);
    put<quint32>(pack, directoryOffset);
    put<quint16>(pack, 0);
    return pack;
}

// A deflate stream of one block with the fixed codes, built by hand so that a zip bomb costs
// nothing to make: every back-reference of 258 bytes takes 13 bits.
class FixedBlockWriter
{
public:
    FixedBlockWriter() { bits(0b011, 3); } // last block, fixed codes

    void literal(quint8 byte)
    {
        if (byte < 144)
            code(0x30 + byte, 8);
        else
            code(0x190 + (byte - 144), 9);
    }
    // Repeats the byte before 258 times: length code 285, distance code 0.
    void repeatPrevious258()
    {
        code(0xC5, 8);
        code(0, 5);
    }
    QByteArray finish()
    {
        code(0, 7); // end of block
        if (used > 0)
            out.append(static_cast<char>(pending));
        return out;
    }

private:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            pending |= ((value >> i) & 1u) << used;
            if (++used == 8) {
                out.append(static_cast<char>(pending));
                pending = 0;
                used = 0;
            }
        }
    }
    // Huffman codes go out from their highest bit.
    void code(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }

    QByteArray out;
    quint32 pending = 0;
    int used = 0;
};

QByteArray deflatedText(const QByteArray& text)
{
    FixedBlockWriter writer;
    for (const char c : text)
        writer.literal(static_cast<quint8>(c));
    return writer.finish();
}

// Zero bytes: one literal and then back-references, 1 + 258 * repeats bytes in all.
QByteArray deflatedZeros(qint64 repeats)
{
    FixedBlockWriter writer;
    writer.literal(0);
    for (qint64 i = 0; i < repeats; ++i)
        writer.repeatPrevious258();
    return writer.finish();
}

// Reads the entry "a.txt" in a child process whose address space is a little larger than it is now, so
// that an allocation on the entry's word fails instead of succeeding; ends the process with 0 when both
// the text and the streamed read fail without handing out more than the limit.
[[noreturn]] void readInSmallAddressSpace(const QString& path)
{
    try {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            _exit(10);
        const rlim_t mapped
            = static_cast<rlim_t>(statm.readAll().split(' ').value(0).toLongLong()) * sysconf(_SC_PAGESIZE);
        // Room for an entry at the limit read whole, and not much more.
        const rlim_t room = mapped + 3 * static_cast<rlim_t>(maxEntrySize) + (64 << 20);
        const rlimit limit { room, room };
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(11);
        const auto loader = ResLoader::get(path);
        if (!loader->getFileText(QStringLiteral("a.txt")).isEmpty())
            _exit(1);
        const auto reader = loader->getFile(QStringLiteral("a.txt"));
        if (!reader->open())
            _exit(2);
        char chunk[65536];
        int n = 0;
        qint64 total = 0;
        while ((n = reader->read(chunk, sizeof(chunk))) > 0)
            total += n;
        _exit(n < 0 && total <= maxEntrySize ? 0 : 3);
    } catch (...) {
        // std::bad_alloc: the test's own process must not go on running tests in the child.
        _exit(4);
    }
}

class HostilePackTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString writeCrafted(const QString& file, const PackEntry& entry)
    {
        const QString path = dir.filePath(file);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(packBytes(entry)) < 0)
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(HostilePackTest, CraftedPackOfHonestSizesReads)
{
    const QByteArray text = "{\"name\": \"sorbane\"}";
    const QString path = writeCrafted(QStringLiteral("honest.pak"),
        { "setting/Settings-App.json", deflatedText(text), crc32(text), static_cast<quint64>(text.size()) });
    EXPECT_EQ(ResLoader::get(path)->getFileText(QStringLiteral("setting/Settings-App.json")),
        QString::fromUtf8(text));

    const qint64 repeats = 4000;
    const QString zeros = writeCrafted(QStringLiteral("zeros.pak"),
        { "zeros.bin", deflatedZeros(repeats), crc32(QByteArray(1 + 258 * repeats, '\0')),
            static_cast<quint64>(1 + 258 * repeats) });
    const auto reader = ResLoader::get(zeros)->getFile(QStringLiteral("zeros.bin"));
    ASSERT_TRUE(reader->open());
    qint64 total = 0;
    char chunk[8192];
    for (int n; (n = reader->read(chunk, sizeof(chunk))) > 0;)
        total += n;
    EXPECT_EQ(total, 1 + 258 * repeats);
}

TEST_F(HostilePackTest, HostileEntriesFailWithoutAllocating)
{
    const qint64 gigabyteRepeats = (1ll << 30) / 258;
    const QByteArray hello = "hello";
    const QByteArray bomb = deflatedZeros(gigabyteRepeats);
    struct Case
    {
        const char* what;
        PackEntry entry;
    };
    const Case cases[] = {
        { "small entry declared at 2 GB", { "a.txt", deflatedText(hello), crc32(hello), 0x7FFFFFF0ull } },
        { "zip bomb of 1 GB, declared",
            { "a.txt", bomb, 0, static_cast<quint64>(1 + 258 * gigabyteRepeats) } },
        { "zip bomb of 1 GB declared small", { "a.txt", bomb, 0, 1000 } },
        { "zip bomb declared just under the limit",
            { "a.txt", bomb, 0, static_cast<quint64>(maxEntrySize - 1) } },
        { "small entry declared at 4 GB", { "a.txt", deflatedText(hello), crc32(hello), 0x100000000ull } },
        { "small entry declared at 16 GB", { "a.txt", deflatedText(hello), crc32(hello), 0x400000000ull } },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeCrafted(QStringLiteral("hostile%1.pak").arg(index++), c.entry);

        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0)
            readInSmallAddressSpace(path);

        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "the read did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace

#include "receipt/parse_scope.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>

namespace {

// The arena's blocks: a receipt's trees fit in a few of them.
constexpr std::size_t arenaBlockSize = 64 * 1024;
constexpr std::size_t arenaAlignment = alignof(std::max_align_t);

thread_local receipt_parse_scope* activeScope = nullptr;
// Blocks of ended scopes, kept for the thread's next reading: handing them back to the heap after
// every receipt made it give the memory back to the system and fault it in again each time.
constexpr std::size_t mostSpareBlocks = 16;
thread_local std::vector<std::unique_ptr<char[]>> spareBlocks;

// Called from C: no exception may leave it.
void* scopedAllocate(std::size_t size) noexcept
{
    if (activeScope == nullptr)
        return std::malloc(size);
    try {
        return activeScope->allocate(size);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void scopedRelease(void* block) noexcept
{
    if (activeScope == nullptr || !activeScope->holds(block))
        std::free(block);
}

// cJSON's allocator is one for the whole process: it is set once, and outside a scope it is the heap.
void useScopedAllocation()
{
    static const bool installed = [] {
        cJSON_Hooks hooks { scopedAllocate, scopedRelease };
        cJSON_InitHooks(&hooks);
        return true;
    }();
    (void)installed;
}

} // namespace

receipt_parse_scope::receipt_parse_scope()
    : m_outer(activeScope)
{
    useScopedAllocation();
    activeScope = this;
}

receipt_parse_scope::~receipt_parse_scope()
{
    activeScope = m_outer;
    for (Block& block : m_blocks) {
        if (block.size == arenaBlockSize && spareBlocks.size() < mostSpareBlocks)
            spareBlocks.push_back(std::move(block.bytes));
    }
}

void* receipt_parse_scope::allocate(std::size_t size)
{
    size = (size + arenaAlignment - 1) / arenaAlignment * arenaAlignment;
    if (size > static_cast<std::size_t>(m_end - m_next) && !addBlock(size))
        return nullptr;
    void* allocated = m_next;
    m_next += size;
    return allocated;
}

bool receipt_parse_scope::addBlock(std::size_t size)
{
    const std::size_t blockSize = std::max(size, arenaBlockSize);
    std::unique_ptr<char[]> bytes;
    if (blockSize == arenaBlockSize && !spareBlocks.empty()) {
        bytes = std::move(spareBlocks.back());
        spareBlocks.pop_back();
    } else {
        bytes.reset(new (std::nothrow) char[blockSize]);
    }
    if (!bytes)
        return false;
    m_blocks.push_back(Block { std::move(bytes), blockSize });
    m_next = m_blocks.back().bytes.get();
    m_end = m_next + blockSize;
    return true;
}

bool receipt_parse_scope::holds(const void* block) const
{
    const auto* byte = static_cast<const char*>(block);
    for (const Block& held : m_blocks) {
        const char* begin = held.bytes.get();
        if (std::less_equal<const char*>()(begin, byte) && std::less<const char*>()(byte, begin + held.size))
            return true;
    }
    return false;
}

bool receipt_parse_scope::holdsInActive(const void* block)
{
    return activeScope != nullptr && activeScope->holds(block);
}

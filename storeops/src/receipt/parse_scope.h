#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// While one lives, the JSON trees that receipt_parse makes on this thread take their memory from one
// arena that is given back whole when the scope ends, instead of one heap block per node and text:
// that allocation was most of the time a receipt took. Every tree parsed in a scope must be deleted
// before the scope ends (the trees of one reading are locals declared after it).
class receipt_parse_scope
{
public:
    receipt_parse_scope();
    ~receipt_parse_scope();
    receipt_parse_scope(const receipt_parse_scope&) = delete;
    receipt_parse_scope& operator=(const receipt_parse_scope&) = delete;

    // Null when memory runs out.
    void* allocate(std::size_t size);
    bool holds(const void* block) const;
    // Whether a scope is active on this thread and the block is in its arena.
    static bool holdsInActive(const void* block);

private:
    bool addBlock(std::size_t size);

    struct Block
    {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };
    std::vector<Block> m_blocks;
    // The free part of the newest block.
    char* m_next = nullptr;
    char* m_end = nullptr;
    receipt_parse_scope* m_outer;
};

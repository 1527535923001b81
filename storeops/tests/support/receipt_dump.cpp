/*
 * Turns raw receipt bytes into a listing with one row per item. Each row starts with the offset as
 * four digits. It then shows a known command with its parameter bytes in hex, LF for a newline,
 * any other control byte in hex, or a quoted run of printable bytes. receiptMismatch puts the
 * listings of both byte strings under the offset where they first differ.
 */
#include "support/receipt_dump.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string hexByte(unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

struct Command
{
    const char* prefix;
    char letter;
    const char* name;
    std::size_t parameters;
};

// The commands the receipt library writes.
const Command commands[] = {
    { "\x1B", '!', "ESC !", 1 },
    { "\x1D", '!', "GS !", 1 },
    { "\x1B", 'a', "ESC a", 1 },
    { "\x1D", 'V', "GS V", 1 },
    { "\x1D", 'h', "GS h", 1 },
    { "\x1D", 'w', "GS w", 1 },
    { "\x1D", 'k', "GS k", 2 },
};

// Matches only when the whole command, prefix, letter and every parameter byte, lies inside the
// buffer. A command cut off at the end falls through, so its prefix shows as a lone control byte.
// Example: "\x1B!\x08" has size 3 and matches ESC ! because 0 + 1 + 1 < 3.
const Command* commandAt(const std::string& bytes, std::size_t offset)
{
    for (const Command& command : commands) {
        if (bytes[offset] == command.prefix[0] && offset + 1 < bytes.size()
            && bytes[offset + 1] == command.letter && offset + 1 + command.parameters < bytes.size())
            return &command;
    }
    return nullptr;
}

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string receiptDump(const std::string& bytes)
{
    std::string dump;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        char position[32];
        std::snprintf(position, sizeof position, "%04zu  ", offset);
        dump += position;
        if (const Command* command = commandAt(bytes, offset)) {
            dump += command->name;
            for (std::size_t i = 0; i < command->parameters; ++i)
                dump += ' ' + hexByte(static_cast<unsigned char>(bytes[offset + 2 + i]));
            offset += 2 + command->parameters;
        } else if (bytes[offset] == '\n') {
            dump += "LF";
            ++offset;
        } else if (isControl(static_cast<unsigned char>(bytes[offset]))) {
            dump += hexByte(static_cast<unsigned char>(bytes[offset]));
            ++offset;
        } else {
            std::size_t end = offset;
            // Bytes from 0x80 up are not control bytes, so multibyte text stays together in one
            // run.
            while (end < bytes.size() && !isControl(static_cast<unsigned char>(bytes[end])))
                ++end;
            dump += "text \"" + bytes.substr(offset, end - offset) + "\"";
            offset = end;
        }
        dump += '\n';
    }
    return dump;
}

std::string receiptMismatch(const std::string& expected, const std::string& actual)
{
    const auto difference = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    // When expected equals actual, or is a prefix of it, this offset is expected's size.
    const auto offset = static_cast<std::size_t>(difference.first - expected.begin());
    return "first difference at offset " + std::to_string(offset) + "\n--- expected ("
        + std::to_string(expected.size()) + " bytes)\n" + receiptDump(expected) + "--- actual ("
        + std::to_string(actual.size()) + " bytes)\n" + receiptDump(actual);
}

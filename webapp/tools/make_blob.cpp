// Writes the sample application's binary test file: every byte value, in an order that a lost,
// doubled or truncated chunk cannot hide.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output> <size>\n", argv[0]);
        return 2;
    }
    const long size = std::strtol(argv[2], nullptr, 10);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || size < 0)
        return 1;
    for (long i = 0; i < size; ++i)
        std::fputc(static_cast<int>((i * 131 + i / 256 + 7) & 0xff), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

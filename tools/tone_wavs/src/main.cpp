// Writes the agent's two notification tones as PCM wave files (44100 Hz, 16 bit, stereo): a soft chime
// of decaying bell partials, so that nothing recorded from elsewhere ships with the program.
//
// Usage: kivra_tone_wavs <output folder>  -> <folder>/0.wav (about 5.8 s) and <folder>/1.wav (about 4.8 s)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBitsPerSample = 16;
constexpr double kPi = 3.14159265358979323846;

// One struck note: when it starts, its pitch and how loud it is.
struct Strike
{
    double startSeconds;
    double frequency;
    double level;
};

struct Tone
{
    const char* fileName;
    double seconds;
    std::vector<Strike> strikes;
};

// A bell-like note: a fundamental with two quieter upper partials, each dying away exponentially,
// with a few milliseconds of attack so that the start does not click.
double bell(double t, double frequency)
{
    if (t < 0)
        return 0;
    const double attack = t < 0.005 ? t / 0.005 : 1.0;
    const double partials = std::sin(2 * kPi * frequency * t) * std::exp(-t * 2.2)
        + 0.35 * std::sin(2 * kPi * frequency * 2.0 * t) * std::exp(-t * 3.5)
        + 0.15 * std::sin(2 * kPi * frequency * 3.01 * t) * std::exp(-t * 5.0);
    return attack * partials;
}

void putLittleEndian(std::vector<char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::vector<char> render(const Tone& tone)
{
    const auto frames = static_cast<std::uint32_t>(tone.seconds * kSampleRate);
    const std::uint32_t dataSize = frames * kChannels * (kBitsPerSample / 8);
    std::vector<char> out;
    out.reserve(44 + dataSize);
    out.insert(out.end(), { 'R', 'I', 'F', 'F' });
    putLittleEndian(out, 36 + dataSize, 4);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2); // PCM
    putLittleEndian(out, kChannels, 2);
    putLittleEndian(out, kSampleRate, 4);
    putLittleEndian(out, kSampleRate * kChannels * kBitsPerSample / 8, 4);
    putLittleEndian(out, kChannels * kBitsPerSample / 8, 2);
    putLittleEndian(out, kBitsPerSample, 2);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    putLittleEndian(out, dataSize, 4);

    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / kSampleRate;
        double sample = 0;
        for (const Strike& strike : tone.strikes)
            sample += strike.level * bell(t - strike.startSeconds, strike.frequency);
        // The last 50 ms fade out, so that the file ends in silence.
        const double remaining = tone.seconds - t;
        if (remaining < 0.05)
            sample *= remaining / 0.05;
        const double clipped = sample > 1 ? 1 : (sample < -1 ? -1 : sample);
        const auto value = static_cast<std::int16_t>(std::lround(clipped * 30000));
        for (int channel = 0; channel < kChannels; ++channel)
            putLittleEndian(out, static_cast<std::uint16_t>(value), 2);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const Tone tones[] = {
        // "Ding-dong", twice.
        { "0.wav", 5.8,
            { { 0.0, 880.0, 0.45 }, { 0.45, 698.46, 0.45 }, { 2.4, 880.0, 0.45 }, { 2.85, 698.46, 0.45 } } },
        // A rising triad, twice.
        { "1.wav", 4.8,
            { { 0.0, 659.25, 0.35 }, { 0.18, 830.61, 0.35 }, { 0.36, 987.77, 0.35 }, { 2.0, 659.25, 0.35 },
                { 2.18, 830.61, 0.35 }, { 2.36, 987.77, 0.35 } } },
    };
    for (const Tone& tone : tones) {
        const std::string path = std::string(argv[1]) + "/" + tone.fileName;
        const std::vector<char> bytes = render(tone);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.good()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <vector>

// A GIF read whole by giflib from memory: the independent reader the tests compare against.
class GiflibFile {
public:
    explicit GiflibFile(const std::vector<uint8_t>& bytes);

    // False when giflib refused the file (it refuses truncated files whole).
    bool Ok() const { return m_gif != nullptr && m_ok; }
    const GifFileType& Gif() const { return *m_gif; }
    // The frame's graphic control block, or a default one (no delay, no transparency) without it.
    GraphicsControlBlock Control(int frame) const;
    // The NETSCAPE2.0 loop count, 0 without one.
    int Loops() const;

private:
    struct Closer {
        void operator()(GifFileType* gif) const;
    };
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
    std::unique_ptr<GifFileType, Closer> m_gif;
    bool m_ok = false;
};

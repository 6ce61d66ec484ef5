/*
 * Lets giflib read a GIF from a byte vector through a callback and then answers questions about
 * the result. The constructor opens and reads everything at once; the other methods only look at
 * what was stored, so they need a file that was opened.
 */
#include "tests/widgets/gif/GiflibFile.h"

#include <cstring>

void GiflibFile::Closer::operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
}

GiflibFile::GiflibFile(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {
    auto readFn = [](GifFileType* gif, GifByteType* out, int n) -> int {
        auto* self = static_cast<GiflibFile*>(gif->UserData);
        // Near the end fewer bytes are handed out than asked for, down to 0, and giflib takes the
        // short count as a failed read.
        const size_t take = std::min(static_cast<size_t>(n), self->m_bytes.size() - self->m_pos);
        std::memcpy(out, self->m_bytes.data() + self->m_pos, take);
        self->m_pos += take;
        return static_cast<int>(take);
    };
    int error = 0;
    m_gif.reset(DGifOpen(this, readFn, &error));
    // The handle is kept even if reading fails, so success is recorded separately.
    m_ok = m_gif && DGifSlurp(m_gif.get()) == GIF_OK;
}

GraphicsControlBlock GiflibFile::Control(int frame) const {
    GraphicsControlBlock gcb{};
    // Set beforehand because a zeroed field would name colour 0 as transparent, and a frame
    // without the extension leaves the block as it is.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(m_gif.get(), frame, &gcb);
    return gcb;
}

int GiflibFile::Loops() const {
    for (int i = 0; i < m_gif->ImageCount; ++i) {
        const SavedImage& image = m_gif->SavedImages[i];
        // The identifier and its data are neighbouring blocks, so the loop stops one early to keep
        // e + 1 in range.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& app = image.ExtensionBlocks[e];
            const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount >= 3 && data.Bytes[0] == 1) {
                // The count is stored low byte first: 0x2C, 0x01 gives 300.
                return data.Bytes[1] | data.Bytes[2] << 8;
            }
        }
    }
    return 0;
}

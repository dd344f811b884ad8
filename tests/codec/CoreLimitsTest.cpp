// Content payloads that the export cannot produce but a sync can deliver: frames without a content size,
// skippable frames, oversized announcements. Also the machine seed's construction.
#include "ContentCodec.h"
#include "Identifiers.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>

using namespace mrencrypt;

namespace {

// A frame written by the streaming compressor without a pledged size: valid, but announces no size.
std::string frameWithoutContentSize(const std::string& text) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    std::string out(ZSTD_compressBound(text.size() + 1) + 64, '\0');
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer i{text.c_str(), text.size() + 1, 0};
    ZSTD_compressStream2(cctx, &o, &i, ZSTD_e_continue);
    while (ZSTD_compressStream2(cctx, &o, &i, ZSTD_e_end) != 0) {
    }
    ZSTD_freeCCtx(cctx);
    out.resize(o.pos);
    return out;
}

std::string skippableFrame(const std::string& payload) {
    std::string f("\x50\x2A\x4D\x18", 4);
    const uint32_t n = uint32_t(payload.size());
    f.append(reinterpret_cast<const char*>(&n), 4);
    return f + payload;
}

std::string decodePayload(const std::string& payload) {
    const MallocText encoded = EncryptToBase64Url(payload.data(), int32_t(payload.size()), "pw");
    const MallocText text = ContentCodec(encoded.get(), "pw", false, true);
    return text ? text.get() : "";
}

// A valid frame header that announces `size` bytes, followed by one empty raw block.
std::string frameAnnouncing(uint64_t size) {
    std::string f("\x28\xB5\x2F\xFD", 4);
    f += char(0xE0); // 8-byte content size, single segment
    for (int i = 0; i < 8; ++i)
        f += char((size >> (8 * i)) & 0xFF);
    f += std::string("\x01\x00\x00", 3); // last block, raw, 0 bytes
    return f;
}

} // namespace

TEST(ContentPayload, FramesMustAnnounceTheirSize) {
    const std::string withoutSize = frameWithoutContentSize("streamed text");
    ASSERT_EQ(ZSTD_getFrameContentSize(withoutSize.data(), withoutSize.size()), ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(decodePayload(withoutSize), "");

    const std::string normal = CompressText("framed text", 12);
    EXPECT_EQ(decodePayload(normal), "framed text");
    EXPECT_EQ(decodePayload(skippableFrame("ignored bytes") + normal), "framed text");
    EXPECT_EQ(decodePayload(normal + "xyz"), "") << "bytes after the last whole frame";
}

TEST(ContentPayload, OversizedOrFalseAnnouncementsGiveEmpty) {
    EXPECT_EQ(DecompressText(frameAnnouncing(kMaxDecompressedSize + 1).data(), 16), nullptr);
    EXPECT_EQ(DecompressText(frameAnnouncing(1ull << 62).data(), 16), nullptr);
    EXPECT_EQ(DecompressText(frameAnnouncing(100).data(), 16), nullptr) << "announces 100, holds 0";
    size_t size = 0;
    const std::string frame = CompressText("exact", 6);
    const MallocText text = DecompressText(frame.data(), int32_t(frame.size()), &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(text.get(), "exact");
}

TEST(MachineSeed, DoublesToAtLeast64BytesThenCuts) {
    const std::string seed = BuildMachineSeed("pc", 1234, 5678);
    const std::string ten = "pc12345678";
    EXPECT_EQ(seed, (ten + ten + ten + ten + ten + ten + ten + ten).substr(0, 64));
    const std::string mixed = MixMachineSeed(seed);
    EXPECT_EQ(mixed.size(), 128u);
    EXPECT_EQ(mixed.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(BuildMachineSeed(std::string(100, 'n'), 0, 0), std::string(64, 'n'));
}

TEST(MachineSeed, MixesEachByteWithItsNeighbours) {
    const std::string seed(64, '\0');
    const std::string mixed = MixMachineSeed(seed);
    // t = 0, so v = (i + 1) * 255 mod 256 = 256 - (i + 1).
    EXPECT_EQ(mixed.substr(0, 6), "FFFEFD");
    EXPECT_EQ(mixed.substr(126, 2), "C0");
}

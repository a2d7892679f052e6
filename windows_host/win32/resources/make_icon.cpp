// Writes the application icon: one .ico with seven 32-bit images (16 to 256 pixels), drawn as a
// filled disc with a ring, so the resource script has its icon without a binary in the tree.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Every header field is stored little-endian, so the low byte is written first: 0x0120 becomes
// 0x20, 0x01.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

// BITMAPINFOHEADER + bottom-up BGRA pixels + an all-zero AND mask (the alpha channel decides).
std::vector<std::uint8_t> Image(int size) {
    std::vector<std::uint8_t> out;
    // Each mask row has one bit per pixel, padded to a multiple of 32 bits: 48 pixels give (48 +
    // 31) / 32 * 4 = 8 bytes.
    const int maskRow = ((size + 31) / 32) * 4;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    // The height is doubled because an icon's bitmap header counts the colour image and the AND
    // mask together.
    Put32(out, static_cast<std::uint32_t>(size * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    // The image size in bytes is the pixels at 4 bytes each plus the mask: for 16 pixels that is
    // 1024 + 4 * 16 = 1088.
    Put32(out, static_cast<std::uint32_t>(size * size * 4 + maskRow * size));
    // The header's last four fields stay zero: the two resolutions, the colours used and the
    // important colours. That completes 40 bytes.
    for (int i = 0; i < 4; ++i) {
        Put32(out, 0);
    }
    const double centre = size / 2.0;
    // The disc's radius is 47% of the size, which leaves a transparent margin at the edge. The
    // white ring lies between 26% and 34%, so at 256 pixels it spans about 66.6 to 87.0 pixels
    // from the centre.
    const double outer = size * 0.47;
    const double ringIn = size * 0.26;
    const double ringOut = size * 0.34;
    // Rows are written from the last to the first because the bitmap is stored bottom-up.
    // Distances are measured from each pixel's centre (x + 0.5).
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            // Outside the disc the alpha stays 0, so the pixel is transparent whatever its colour
            // bytes are.
            std::uint8_t b = 0xE5, g = 0x46, r = 0x4F, a = 0;
            if (d <= outer) {
                a = 0xFF;
                if (d >= ringIn && d <= ringOut) {
                    b = g = r = 0xFF;
                }
            }
            out.insert(out.end(), {b, g, r, a});
        }
    }
    out.insert(out.end(), static_cast<std::size_t>(maskRow * size), 0);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon <output.ico>\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    const std::size_t count = sizeof(sizes) / sizeof(sizes[0]);
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : sizes) {
        images.push_back(Image(size));
    }
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(count));
    // The first image starts after the 6-byte header and one 16-byte directory entry per image: 6
    // + 16 * 7 = 118.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * count);
    for (std::size_t i = 0; i < count; ++i) {
        // A width or height of 256 does not fit in a byte, so it is written as 0, which the format
        // reads as 256.
        out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));
        out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));
        // Neither the colour count nor the reserved byte is used for 32-bit images, so both are 0.
        out.push_back(0);
        out.push_back(0);
        // The entry gives one colour plane and 32 bits per pixel, matching the bitmap header.
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // The stream's state after the write decides the exit code: 1 if opening or writing failed, 2
    // only for wrong usage.
    return file ? 0 : 1;
}

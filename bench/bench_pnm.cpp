// PNM reading against stb_image on one 4096 × 4096 raw pixmap, from a file and from memory.
// stb_image's figures include repacking its RGB bytes into the same 0x00RRGGBB array an IMG
// holds, so both sides end with the same result.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "moire/img/img.h"
#include "moire/img/pnm.h"

// Static, so that no other file's copy of stb_image can clash with this one; with only the PNM
// reader built, the declarations of the rest go unused.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNM
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

constexpr int kSide = 4096;

// The test picture, written once to /tmp and kept in memory; the file goes at exit.
class Pixmap {
  public:
    static const Pixmap& get() {
        static const Pixmap pixmap;
        return pixmap;
    }
    const std::string& path() const { return path_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

    ~Pixmap() { std::remove(path_.c_str()); }

  private:
    Pixmap() : path_("/tmp/moire-bench-p6-" + std::to_string(::getpid()) + ".ppm") {
        const std::string header =
            "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n";
        bytes_.assign(header.begin(), header.end());
        std::uint32_t state = 12345;
        for (std::int64_t i = 0; i < std::int64_t{kSide} * kSide * 3; ++i) {
            state = state * 1103515245u + 12345u;
            bytes_.push_back(static_cast<unsigned char>(state >> 24));
        }
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(bytes_.data(), 1, bytes_.size(), file);
            std::fclose(file);
        }
        bytes_.push_back(0);  // the parser's text ends at a NUL; the raster holds all it needs
    }

    std::string path_;
    std::vector<unsigned char> bytes_;
};

std::uint32_t* repack(const unsigned char* rgb, int width, int height) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* pixels = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
    if (pixels == nullptr) return nullptr;
    for (std::size_t i = 0; i < count; ++i, rgb += 3) {
        pixels[i] = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    }
    return pixels;
}

void finish(benchmark::State& state, IMG* image) {
    if (image == nullptr) {
        state.SkipWithError("the reader failed");
        return;
    }
    benchmark::DoNotOptimize(image->pixels[image->width * image->height - 1]);
    IMGFree(&image);
}

void finishStb(benchmark::State& state, unsigned char* rgb, int w, int h) {
    if (rgb == nullptr) {
        state.SkipWithError("stb_image failed");
        return;
    }
    std::uint32_t* pixels = repack(rgb, w, h);
    stbi_image_free(rgb);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 3);
}

void BM_LoadPNM_P6_4096(benchmark::State& state) {
    const Pixmap& pixmap = Pixmap::get();
    for (auto _ : state) finish(state, IMGLoadPNM(pixmap.path().c_str()));
    setBytes(state);
}
BENCHMARK(BM_LoadPNM_P6_4096)->Unit(benchmark::kMillisecond);

void BM_StbLoad_P6_4096(benchmark::State& state) {
    const Pixmap& pixmap = Pixmap::get();
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        unsigned char* rgb = stbi_load(pixmap.path().c_str(), &w, &h, &channels, 3);
        finishStb(state, rgb, w, h);
    }
    setBytes(state);
}
BENCHMARK(BM_StbLoad_P6_4096)->Unit(benchmark::kMillisecond);

void BM_ParsePNM_P6_4096(benchmark::State& state) {
    const Pixmap& pixmap = Pixmap::get();
    for (auto _ : state) finish(state, IMGParsePNM(pixmap.bytes().data()));
    setBytes(state);
}
BENCHMARK(BM_ParsePNM_P6_4096)->Unit(benchmark::kMillisecond);

void BM_StbParse_P6_4096(benchmark::State& state) {
    const Pixmap& pixmap = Pixmap::get();
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        unsigned char* rgb = stbi_load_from_memory(
            pixmap.bytes().data(), static_cast<int>(pixmap.bytes().size()), &w, &h, &channels, 3);
        finishStb(state, rgb, w, h);
    }
    setBytes(state);
}
BENCHMARK(BM_StbParse_P6_4096)->Unit(benchmark::kMillisecond);

}  // namespace

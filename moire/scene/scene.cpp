#include "moire/scene/scene.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "moire/img/pnm.h"
#include "moire/scene/motion_internal.h"
#include "moire/scene/render.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/txt.h"

using namespace moire::motion;
using namespace moire::scene;

// clang-format off
constexpr char moire::scene::kLogo[] =
    "|||||||||||||||||||||\n"
    "| OOO RRR  V V  AA  |\n"
    "| O O R  R V V A  A |\n"
    "| O O RRR  V V AAAA |\n"
    "| O O R R  V V A  A |\n"
    "| OOO R  R  V  A  A |\n"
    "|||||||||||||||||||||";

// One literal per section; the runs of spaces between the sections are part of the layout.
constexpr char moire::scene::kScrollText[] =
    "                                        "  // 1
    "ORVA #4018"  // 2
    "     "  // 3
    "Moire In Three Deep."  // 4
    "    "  // 5
    "Date: 20081111"  // 6
    "      "  // 7
    "\"This little demonstration is a small, portable program written in an object-oriented style that shows moving graphics in a smooth scroll without the help of any terminal library or of any graphics library: every picture is made of plain characters only."  // 8
    "             "  // 9
    "Hope you enjoy it!!!\""  // 10
    "             "  // 11
    "These characters are shown through a graphics window, because text output to the console is far too slow for it."  // 12
    "             "  // 13
    "Press [ESC] to exit."  // 14
    "             "  // 15
    "orva-4018.example.org"  // 16
    "                "  // 17
    "Greetings fly out to the Quill Foundry, Nightjar Collective, Pixel Allotment, Tinplate Orchestra, Lanternfish Labs and all at example.org!!!"  // 18
    "            "  // 19
    "Universal Declaration of Human Rights, 10 December 1948, Article 6: \"Everyone has the right to recognition everywhere as a person before the law.\" Never forget that."  // 20
    "             "  // 21
    "Credits: code by Tamsin Oakes, font and tiles by Bram Willets, motion paths by Ilka Mirov, scroll text by the whole crew of Orva. Thanks for watching!"  // 22
    "             "  // 23
    "https://tamsin.example.org"  // 24
    "    "  // 25
    "eMail: orvas@example.org"  // 26
    "                         ";  // 27
// clang-format on

namespace {

// The scroll text's layout, section by section: the even-numbered entries (counting from 1)
// are text, the odd-numbered ones runs of spaces. Section 22 holds the credits.
constexpr std::int32_t kSectionLengths[] = {40, 10,  5,   20,  4,  14, 6,  254, 13,
                                            21, 13,  112, 13,  20, 13, 21, 16,  140,
                                            12, 165, 13,  150, 13, 26, 4,  24,  25};

constexpr bool SectionsLaidOut(std::string_view text) {
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < std::int32_t{std::size(kSectionLengths)}; ++i) {
        const std::string_view section = text.substr(at, kSectionLengths[i]);
        if (std::int32_t(section.size()) != kSectionLengths[i]) return false;
        const bool spaces = i % 2 == 0;
        for (char c : section) {
            if (c < 32 || c > 126) return false;
            if (spaces && c != ' ') return false;
        }
        if (!spaces && (section.front() == ' ' || section.back() == ' ')) return false;
        at += kSectionLengths[i];
    }
    return at == std::int32_t(text.size());
}

constexpr bool LogoFramed(std::string_view logo) {
    if (logo.size() != kLogoHeight * (kLogoWidth + 1) - 1) return false;
    for (std::int32_t row = 0; row < kLogoHeight; ++row) {
        const std::string_view line = logo.substr(row * (kLogoWidth + 1), kLogoWidth);
        const bool edge = row == 0 || row == kLogoHeight - 1;
        for (std::int32_t col = 0; col < kLogoWidth; ++col) {
            const bool frame = edge || col == 0 || col == kLogoWidth - 1;
            const bool margin = col == 1 || col == kLogoWidth - 2;
            if (frame && line[col] != '|') return false;
            if (!frame && margin && line[col] != ' ') return false;
        }
        if (row + 1 < kLogoHeight && logo[(row + 1) * (kLogoWidth + 1) - 1] != '\n') return false;
    }
    return true;
}

static_assert(sizeof(kScrollText) - 1 == 1167 && kScrollLength == 1167);
static_assert(SectionsLaidOut({kScrollText, sizeof(kScrollText) - 1}));
static_assert(std::string_view(kScrollText).substr(40, 10) == "ORVA #4018");
static_assert(LogoFramed({kLogo, sizeof(kLogo) - 1}));

constexpr std::int32_t kCell = 8;

// The scroller's top row lies this many quarters of the screen's height down (row 37 of 50).
constexpr std::int32_t kScrollerRowQuarters = 3;

// Each of a layer's three slots: where the sequence is bound in the layer record.
SEQ** LayerSlot(CHECKER* layer, std::int32_t which) {
    switch (which) {
        case 0:
            return &layer->xSeq;
        case 1:
            return &layer->ySeq;
        default:
            return &layer->sizeSeq;
    }
}

std::int32_t NextIndex(std::int32_t index, std::int32_t count) {
    return index + 1 >= count ? 0 : index + 1;
}

// Where n ≥ 1 NextIndex calls take index over a table of count ≥ 1 elements. From inside the
// table it goes round it; from beyond it, the first call goes to 0; from below 0 it counts up
// to the table first.
std::int32_t SeekIndex(std::int32_t index, std::int32_t count, std::int64_t n) {
    if (index >= count) return static_cast<std::int32_t>((n - 1) % count);
    if (index >= 0) return static_cast<std::int32_t>((index + n % count) % count);
    // index < 0, so the sum cannot overflow; it stays below 0 until index + n reaches 0.
    const std::int64_t reached = index + n;
    return static_cast<std::int32_t>(reached < count ? reached : reached % count);
}

// The scene's set-up could not make an object. The effects and the text screen are silent and
// the font's traces are off, so the scene reports for them, once, where the images report.
template <typename T>
T failed(T neutral) {
    IMGError();
    return neutral;
}

}  // namespace

SCENE* SCENENew() {
    auto* scene = static_cast<SCENE*>(ALLOCZeroed(1, sizeof(SCENE)));
    if (scene == nullptr) return failed<SCENE*>(nullptr);
    scene->font = FONTNew();
    if (scene->font == nullptr) {
        std::free(scene);
        return failed<SCENE*>(nullptr);
    }
    scene->font->cellWidth = kCell;
    scene->font->cellHeight = kCell;
    return scene;
}

void SCENEFree(SCENE** scene) {
    if (scene == nullptr || *scene == nullptr) return;
    SCENE* s = *scene;
    // A layer releases only the sequences it made itself (the defaults the scene replaced);
    // the ones the scene bound are the scene's.
    for (std::int32_t i = 0; i < 3; ++i) {
        CHECKERFree(s->layers[i]);
        for (SEQ*& seq : s->layerSeqs[i]) {
            SEQFree(seq);
            seq = nullptr;
        }
        s->layers[i] = nullptr;
    }
    // The scroller releases the text sequence bound into it (the scene's) and its font.
    SCROLLFree(s->scroller);
    s->scroller = nullptr;
    if (s->font != nullptr) FONTFree(&s->font);
    // Last, once nothing bound to it is left.
    TXTSCRFree(&s->screen);
    std::free(s);
    *scene = nullptr;
}

bool SCENEMakeFont(SCENE* scene, const char* path) {
    if (scene == nullptr || scene->font == nullptr) return false;
    return SCENESetFontImage(scene, IMGLoadPNM(path));
}

bool SCENESetFontImage(SCENE* scene, IMG* image) {
    if (scene == nullptr || scene->font == nullptr) {
        if (image != nullptr) IMGFree(&image);
        return false;
    }
    if (scene->font->image != nullptr) IMGFree(&scene->font->image);
    scene->font->image = image;
    return image != nullptr;
}

bool SCENEBuild(SCENE* scene) {
    if (scene == nullptr) return false;
    scene->screen = TXTSCRNew();
    if (scene->screen == nullptr) return failed(false);
    // Derived from the display constants and the fixed 8-pixel step of the renderer, so that
    // the screen fills the frame whatever state the font is in.
    TXTSCRSetSize(scene->screen, kDisplayWidth / kCell, kDisplayHeight / kCell);
    if (scene->screen->cells == nullptr) return failed(false);  // left 0 × 0

    scene->scroller = SCROLLNew();
    if (scene->scroller == nullptr) return failed(false);
    scene->scroller->y = scene->screen->height * kScrollerRowQuarters / 4;
    SEQ* text = SEQNew();
    if (text == nullptr) return failed(false);
    SEQSet(text, kScrollText, 1, TXTLength(kScrollText), 1);
    // The scroller releases whichever sequence is bound into it, so the default one it made
    // would be nobody's once replaced.
    SEQFree(scene->scroller->text);
    scene->scroller->text = text;

    for (std::int32_t i = 0; i < 3; ++i) {
        CHECKER* layer = CHECKERNew();
        scene->layers[i] = layer;
        if (layer == nullptr) return failed(false);
        for (std::int32_t which = 0; which < 3; ++which) {
            SEQ* seq = SEQNew();
            if (seq == nullptr) return failed(false);
            const MotionTable& table = kLayerPaths[i][which];
            SEQSet(seq, table.values, 4, table.count, 1);
            // The default it replaces stays the layer's: CHECKERFree releases it.
            *LayerSlot(layer, which) = seq;
            scene->layerSeqs[i][which] = seq;
        }
    }
    return true;
}

void SCENESetPalette(SCENE* scene, std::int32_t value) {
    if (scene == nullptr) return;
    const std::int32_t rest = (value % 3 + 3) % 3;
    const auto first = static_cast<std::int8_t>(rest * 4);
    for (std::int32_t i = 0; i < 3; ++i)
        if (scene->layers[i] != nullptr) scene->layers[i]->code = std::int8_t(first + i);
}

void SCENEBeginPass(SCENE* scene) {
    if (scene == nullptr || scene->screen == nullptr) return;
    // The middle of the logo on the middle of the screen while both wobble values are 0: its
    // top-left cell at column 30, row 22 of the 80 × 50 screen (the halves truncate).
    scene->baseColumn = scene->screen->width / 2 - kLogoWidth / 2;
    scene->baseRow = scene->screen->height / 2 - kLogoHeight / 2;
}

std::int32_t SCENELogoColumn(const SCENE* scene) {
    return scene->baseColumn + kLogoX.values[scene->logoXIndex];
}

std::int32_t SCENELogoRow(const SCENE* scene) {
    return scene->baseRow + kLogoY.values[scene->logoYIndex];
}

void SCENECompose(SCENE* scene) {
    if (scene == nullptr || scene->screen == nullptr) return;
    TXTSCRFill(scene->screen, ' ');
    for (CHECKER* layer : scene->layers)
        if (layer != nullptr) CHECKERDraw(layer);
    TXTSCRPrint(scene->screen, SCENELogoColumn(scene), SCENELogoRow(scene), kLogo);
    if (scene->scroller != nullptr) SCROLLDraw(scene->scroller);
}

void SCENEAdvance(SCENE* scene) {
    if (scene == nullptr) return;
    scene->logoXIndex = NextIndex(scene->logoXIndex, kLogoX.count);
    scene->logoYIndex = NextIndex(scene->logoYIndex, kLogoY.count);
    if (scene->scroller != nullptr) SCROLLStep(scene->scroller);
    for (CHECKER* layer : scene->layers)
        if (layer != nullptr) CHECKERStep(layer);
}

void SCENESeek(SCENE* scene, std::int64_t n) {
    if (scene == nullptr || n <= 0) return;
    scene->logoXIndex = SeekIndex(scene->logoXIndex, kLogoX.count, n);
    scene->logoYIndex = SeekIndex(scene->logoYIndex, kLogoY.count, n);
    SCROLLSeek(scene->scroller, n);
    for (CHECKER* layer : scene->layers) CHECKERSeek(layer, n);
}

void SCENERender(const SCENE* scene, IMG* frame) {
    if (scene == nullptr) {
        IMGClear(frame);
        return;
    }
    // Clear and render in one pass: each glyph cell is written once, never read back.
    SCENERenderScreenCleared(frame, scene->screen, scene->font);
}

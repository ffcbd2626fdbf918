// The offscreen SDL renderer: what it writes to the PNG is what was drawn.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Log.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlCanvas.h"

namespace fs = std::filesystem;

namespace {

struct Pixel {
    int r, g, b;
};

class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        eng::LogSetQuiet(true);
        dir = fs::temp_directory_path() / ("sdl_backend_test_" + std::to_string(getpid()));
        fs::create_directories(dir / "art");
        // 40x20: left half red, right half green, so a mirrored draw shows.
        std::ofstream(dir / "art" / "halves.svg")
            << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
               "<rect x='0' y='0' width='20' height='20' fill='#ff0000'/>"
               "<rect x='20' y='0' width='20' height='20' fill='#00ff00'/></svg>";
        std::string err;
        r = eng::sdl::CreateOffscreenRenderer((dir / "art").string(), eng::sdl::FontPaths{}, err);
        ASSERT_TRUE(r) << err;
    }
    void TearDown() override {
        r.reset();
        if (shot) SDL_FreeSurface(shot);
        fs::remove_all(dir);
    }

    // Saves the last frame and loads it back from the file.
    void SaveAndLoad() {
        std::string png = (dir / "frame.png").string();
        ASSERT_TRUE(r->SavePNG(png));
        SDL_Surface* loaded = IMG_Load(png.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->w, eng::kCanvasW);
        ASSERT_EQ(shot->h, eng::kCanvasH);
    }
    Pixel At(int x, int y) const {
        const Uint8* p = static_cast<const Uint8*>(shot->pixels) + y * shot->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }
    // Pixels in a box that differ clearly from white.
    int Inked(int x0, int y0, int w, int h) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                Pixel p = At(x, y);
                if (p.r + p.g + p.b < 600) ++n;
            }
        return n;
    }

    fs::path dir;
    std::unique_ptr<eng::IRenderer> r;
    SDL_Surface* shot = nullptr;
};

const eng::Color kWhite{1, 1, 1, 1};

TEST_F(OffscreenTest, SavesRectanglesAndKoreanText) {
    r->Begin(kWhite);
    r->FillRect({10, 10, 100, 100}, {0, 0, 1, 1});
    r->FillRect({10, 200, 100, 100}, {0, 0, 0, 0.5f});
    r->DrawText("빙어 1,234", 200, 300, 48, true, {0, 0, 0, 1});
    r->DrawText("빙", 200, 500, 48, false, {0, 0, 0, 1});
    r->DrawText("어", 300, 500, 48, false, {0, 0, 0, 1});
    r->End();
    SaveAndLoad();

    Pixel blue = At(50, 50);
    EXPECT_EQ(blue.r, 0);
    EXPECT_EQ(blue.b, 255);
    Pixel grey = At(50, 250);  // half black over white
    EXPECT_NEAR(grey.r, 128, 3);
    EXPECT_EQ(At(150, 50).r, 255);

    eng::Vec2 size = r->MeasureText("빙어 1,234", 48, true);
    ASSERT_GT(size.x, 150);  // eight glyphs at 48 px
    ASSERT_GT(size.y, 40);
    EXPECT_NE(r->MeasureText("빙어 1,234", 48, false).x, size.x);  // bold is its own face
    int ink = Inked(200, 300, static_cast<int>(size.x), static_cast<int>(size.y));
    EXPECT_GT(ink, size.x * size.y * 0.08);
    EXPECT_EQ(Inked(200, 300 + static_cast<int>(size.y) + 2, static_cast<int>(size.x), 40), 0);

    // Two different syllables must not come out as the same missing-glyph box.
    int differ = 0;
    for (int y = 500; y < 560; ++y)
        for (int x = 0; x < 90; ++x) {
            Pixel a = At(200 + x, y), b = At(300 + x, y);
            if (std::abs(a.r - b.r) > 64) ++differ;
        }
    EXPECT_GT(differ, 100);

    EXPECT_FALSE(r->SavePNG((dir / "no" / "such" / "dir.png").string()));
}

TEST_F(OffscreenTest, SvgPicturesTintAndMirror) {
    eng::Vec2 nat = r->PictureSize("halves");
    EXPECT_EQ(nat.x, 40);
    EXPECT_EQ(nat.y, 20);

    r->Begin(kWhite);
    r->DrawPicture("halves", {0, 0, 400, 200}, 0, kWhite, false);
    r->DrawPicture("halves", {0, 300, 400, 200}, 0, kWhite, true);
    r->DrawPicture("halves", {0, 600, 400, 200}, 0, {1, 1, 1, 0.5f}, false);
    r->End();
    SaveAndLoad();

    Pixel left = At(100, 100), right = At(300, 100);
    EXPECT_GT(left.r, 240);
    EXPECT_LT(left.g, 20);
    EXPECT_GT(right.g, 240);
    EXPECT_LT(right.r, 20);
    // Mirrored: green on the left.
    EXPECT_GT(At(100, 400).g, 240);
    EXPECT_LT(At(100, 400).r, 20);
    // Half transparent red over white.
    Pixel faded = At(100, 700);
    EXPECT_GT(faded.r, 240);
    EXPECT_NEAR(faded.g, 128, 4);
    SDL_FreeSurface(shot);
    shot = nullptr;

    // A size met for the first time after the picture was already drawn, as in a
    // scale animation, comes from a different raster; it must look the same.
    r->Begin(kWhite);
    r->DrawPicture("halves", {0, 0, 300, 150}, 0, kWhite, false);
    r->End();
    SaveAndLoad();
    EXPECT_GT(At(20, 75).r, 240);
    EXPECT_LT(At(20, 75).g, 20);
    EXPECT_GT(At(280, 75).g, 240);
    EXPECT_EQ(At(310, 75).g, 255);  // nothing drawn past its rect
    EXPECT_EQ(At(310, 75).b, 255);
}

TEST_F(OffscreenTest, MissingPictureDrawsPlaceholder) {
    EXPECT_EQ(r->PictureSize("no_such_picture").x, 0);
    r->Begin(kWhite);
    r->DrawPicture("no_such_picture", {100, 100, 200, 200}, 30, kWhite, true);
    r->DrawPicture("no_such_picture", {100, 400, 200, 200}, 0, kWhite, false);
    r->End();
    SaveAndLoad();
    Pixel edge = At(100, 500);
    EXPECT_EQ(edge.r, 255);
    EXPECT_EQ(edge.g, 0);
    EXPECT_EQ(edge.b, 255);
}

// A frame that repeats the previous one is not drawn again; the saved picture must
// still always be the last frame asked for.
TEST_F(OffscreenTest, EachSaveShowsTheLastFrame) {
    const eng::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    for (eng::Color c : {red, blue, blue, red, red, blue}) {
        r->Begin(kWhite);
        r->FillRect({0, 0, 50, 50}, c);
        r->End();
        SaveAndLoad();
        EXPECT_EQ(At(25, 25).r, c.r * 255);
        EXPECT_EQ(At(25, 25).b, c.b * 255);
        SDL_FreeSurface(shot);
        shot = nullptr;
    }
}

TEST_F(OffscreenTest, TextCacheStaysBounded) {
    auto* canvas = dynamic_cast<eng::sdl::CanvasRenderer*>(r.get());
    ASSERT_NE(canvas, nullptr);
    for (int frame = 0; frame < 50; ++frame) {
        r->Begin(kWhite);
        for (int i = 0; i < 100; ++i)
            r->DrawText("+" + std::to_string(frame * 100 + i) + "원", 10.0f + i, 10.0f + frame * 20, 20, false, {0, 0, 0, 1});
        r->End();
        ASSERT_LE(canvas->textCacheSize(), eng::sdl::CanvasRenderer::kTextCacheCap);
    }
    EXPECT_GT(canvas->textCacheSize(), 100u);  // it does cache
}

// Where two saved frames differ: the box around the differing pixels.
std::string Differences(const std::string& pathA, const std::string& pathB) {
    SDL_Surface* la = IMG_Load(pathA.c_str());
    SDL_Surface* lb = IMG_Load(pathB.c_str());
    SDL_Surface* a = la ? SDL_ConvertSurfaceFormat(la, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_Surface* b = lb ? SDL_ConvertSurfaceFormat(lb, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    std::string out = "unreadable";
    if (a && b && a->w == b->w && a->h == b->h) {
        int x0 = a->w, y0 = a->h, x1 = -1, y1 = -1, n = 0;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) {
                const Uint8* pa = static_cast<const Uint8*>(a->pixels) + y * a->pitch + x * 4;
                const Uint8* pb = static_cast<const Uint8*>(b->pixels) + y * b->pitch + x * 4;
                if (std::equal(pa, pa + 4, pb)) continue;
                ++n;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        out = std::to_string(n) + " pixels in x " + std::to_string(x0) + "-" + std::to_string(x1) + ", y " +
              std::to_string(y0) + "-" + std::to_string(y1);
    }
    for (SDL_Surface* s : {la, lb, a, b})
        if (s) SDL_FreeSurface(s);
    return out;
}

// Reads a saved PNG's bytes.
std::string PngBytes(eng::IRenderer& r, const fs::path& path) {
    EXPECT_TRUE(r.SavePNG(path.string()));
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A frame drawn only in the regions that changed since the last one comes out
// byte for byte as the same frame drawn whole: moved, turned, mirrored, tinted and
// translucent pictures, fills and text, commands added, removed and reordered.
TEST_F(OffscreenTest, ChangedRegionsDrawTheWholeFrame) {
    std::string err;
    auto whole = eng::sdl::CreateOffscreenRenderer((dir / "art").string(), eng::sdl::FontPaths{}, err);
    ASSERT_TRUE(whole) << err;
    auto* canvas = dynamic_cast<eng::sdl::CanvasRenderer*>(r.get());
    ASSERT_NE(canvas, nullptr);
    canvas->DrawRegions(true);
    struct Frame {
        float spriteX, angle;
        std::string label;
        bool extra, swap;
    };
    const Frame frames[] = {
        {100, 0, "하나", false, false},  {130.5f, 0, "하나", false, false}, {130.5f, 25, "둘 222", false, false},
        {130.5f, 25, "둘 222", true, false}, {400, 0, "셋", true, true},   {400, 0, "셋", false, true},
        {401, 0, "", false, false},      {401, 0, "넷", true, false},  {100, 10, "넷", false, true},
    };
    size_t partial = 0;
    for (const Frame& f : frames) {
        for (eng::IRenderer* out : {r.get(), whole.get()}) {
            out->Begin({0.9f, 0.95f, 1, 1});
            out->FillRect({0, 600, 720, 80}, {0.2f, 0.4f, 0.2f, 1});
            auto first = [&] { out->DrawPicture("halves", {f.spriteX, 610, 80, 40}, f.angle, kWhite, f.angle != 0); };
            auto second = [&] { out->FillRect({150, 590, 200, 60}, {1, 0, 0, 0.5f}); };
            if (f.swap) {
                second();
                first();
            } else {
                first();
                second();
            }
            if (f.extra) out->DrawPicture("halves", {500, 900, 60, 30}, 0, {0.5f, 0.5f, 1, 0.7f}, false);
            out->DrawText(f.label, 40, 100, 28, true, {0, 0, 0, 1});
            out->DrawPicture("halves", {600, 1200, 40, 20}, 0, kWhite, false);  // never changes
            out->DrawPicture("halves", {90, 620, 80, 40}, 0, {1, 1, 1, 0.5f}, true);  // nor this, over the moving one
            out->End();
        }
        partial += canvas->regionsDrawn() > 0;
        const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
        const std::string ba = PngBytes(*r, a), bb = PngBytes(*whole, b);
        ASSERT_FALSE(ba.empty());
        EXPECT_TRUE(ba == bb) << "frame with sprite at " << f.spriteX << ", label '" << f.label << "': "
                              << Differences(a, b);
    }
    EXPECT_GE(partial, 5u);  // nearly every frame after the first changed only a part
}

// More changed places than regions: merged regions that come to overlap a third are merged
// again, so a translucent picture in two of them is not blended twice; regions an opaque
// picture covers start drawing there.
TEST_F(OffscreenTest, ManyChangedPlacesDrawTheWholeFrame) {
    // As loaded, and in other pixel formats, as the window keeps them.
    for (const bool converted : {false, true}) {
        SCOPED_TRACE(converted ? "converted pictures" : "pictures as loaded");
        std::string err;
        r = eng::sdl::CreateOffscreenRenderer((dir / "art").string(), eng::sdl::FontPaths{}, err);
        auto whole = eng::sdl::CreateOffscreenRenderer((dir / "art").string(), eng::sdl::FontPaths{}, err);
        ASSERT_TRUE(r && whole) << err;
        auto* canvas = dynamic_cast<eng::sdl::CanvasRenderer*>(r.get());
        ASSERT_NE(canvas, nullptr);
        canvas->DrawRegions(true);
        if (converted)
            for (eng::IRenderer* out : {r.get(), whole.get()})
                dynamic_cast<eng::sdl::CanvasRenderer*>(out)->SetTextureFormats(SDL_PIXELFORMAT_ARGB8888,
                                                                                SDL_PIXELFORMAT_RGB888);
        size_t partial = 0;
        for (int frame = 0; frame < 6; ++frame) {
            for (eng::IRenderer* out : {r.get(), whole.get()}) {
                out->Begin({0.9f, 0.95f, 1, 1});
                out->FillRect({0, 280, 720, 20}, {1, 1, 0, 1});
                // Opaque behind them: what lies under it need not be drawn again.
                out->DrawPicture("halves", {0, 290, 720, 330}, 0, {0.8f, 0.9f, 1, 1}, frame % 2 == 1);
                for (int i = 0; i < 24; ++i) {
                    // Scattered over a band, each moving its own way.
                    const float x = static_cast<float>((i * 97) % 640) + ((i + frame) % 3) * 7.0f;
                    const float y = 300 + static_cast<float>((i * 53) % 300) + ((i * frame) % 4) * 5.0f;
                    out->DrawPicture("halves", {x, y, 60, 30}, 0, {1, 1, 1, 0.6f}, i % 2 == 1);
                }
                out->FillRect({100, 350, 500, 200}, {0, 0, 1, 0.25f});  // over them all, never moves
                out->End();
            }
            partial += canvas->regionsDrawn() > 0;
            const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
            const std::string ba = PngBytes(*r, a), bb = PngBytes(*whole, b);
            EXPECT_TRUE(ba == bb) << "frame " << frame << ": " << Differences(a, b);
        }
        EXPECT_GE(partial, 3u);
    }
}

// A mirrored picture comes out the same whether it was mirrored while drawn (the first
// frames it is mirrored) or from a raster with the mirror baked in (later ones).
TEST_F(OffscreenTest, MirroredPicturesLookTheSameFromEveryRaster) {
    // Soft, uneven edges, so any shift or blend difference shows.
    std::ofstream(dir / "art" / "blob.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='45' height='31' viewBox='0 0 45 31'>"
           "<ellipse cx='15' cy='12' rx='14' ry='10' fill='#3060c0' fill-opacity='0.8'/>"
           "<circle cx='33' cy='22' r='8.5' fill='#e04020'/></svg>";
    int frames = 0;
    auto draw = [&frames](eng::IRenderer& out, bool mirrored) {
        out.Begin({0.9f, 0.95f, 1, 1});
        out.FillRect({static_cast<float>(++frames), 0, 10, 10}, {0, 0, 0, 0});  // unseen; no frame repeats the last
        out.DrawPicture("blob", {101.3f, 200.6f, 91, 63}, 0, {1, 0.8f, 0.9f, 1}, mirrored);
        out.DrawPicture("blob", {300, 263.6f, 91, -63}, 0, kWhite, mirrored);  // upside down too
        out.End();
    };
    draw(*r, false);
    const std::string plain = PngBytes(*r, dir / "plain.png");
    draw(*r, true);  // mirrored from the plain raster
    const std::string drawnMirrored = PngBytes(*r, dir / "m1.png");
    draw(*r, true);  // the mirror baked in
    const std::string baked = PngBytes(*r, dir / "m2.png");
    std::string err;
    auto fresh = eng::sdl::CreateOffscreenRenderer((dir / "art").string(), eng::sdl::FontPaths{}, err);
    ASSERT_TRUE(fresh) << err;
    draw(*fresh, true);  // mirrored from the start (a second size waits a frame for its raster)
    draw(*fresh, true);
    const std::string first = PngBytes(*fresh, dir / "m3.png");
    EXPECT_NE(plain, drawnMirrored);
    EXPECT_TRUE(drawnMirrored == baked) << Differences((dir / "m1.png").string(), (dir / "m2.png").string());
    EXPECT_TRUE(first == baked) << Differences((dir / "m3.png").string(), (dir / "m2.png").string());
}

// A twinkle cycles through more sizes than a picture keeps exact rasters for: the sizes that
// come back are not rasterised again, and look as a fresh raster of that size would.
TEST_F(OffscreenTest, SizesThatComeBackReuseTheirRasters) {
    auto* canvas = dynamic_cast<eng::sdl::CanvasRenderer*>(r.get());
    ASSERT_NE(canvas, nullptr);
    auto frame = [](eng::IRenderer& out, float side) {
        out.Begin(kWhite);
        out.DrawPicture("halves", {200, 200, side * 2, side}, 0, {1, 1, 0.5f, 0.9f}, false);
        out.End();
    };
    for (int round = 0; round < 2; ++round)
        for (int side = 10; side < 30; ++side) {
            frame(*r, static_cast<float>(side));
            frame(*r, static_cast<float>(side));  // held: an exact raster is made
        }
    const uint64_t made = canvas->rastersMade();
    for (int side = 10; side < 30; ++side) {
        frame(*r, static_cast<float>(side));
        frame(*r, static_cast<float>(side));
    }
    EXPECT_EQ(canvas->rastersMade(), made);
    const std::string again = PngBytes(*r, dir / "again.png");
    std::string err;
    auto fresh = eng::sdl::CreateOffscreenRenderer((dir / "art").string(), eng::sdl::FontPaths{}, err);
    ASSERT_TRUE(fresh) << err;
    frame(*fresh, 29);
    frame(*fresh, 29);
    EXPECT_TRUE(PngBytes(*fresh, dir / "fresh.png") == again);
}

}  // namespace

namespace {

void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// The window with the dummy video driver: pointer positions reach the engine in
// canvas pixels, through the letterbox, and a press and release in one frame
// arrive in two frames.
TEST(WindowTest, MapsPointerThroughTheLetterbox) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    eng::LogSetQuiet(true);
    std::string err;
    auto w = eng::sdl::CreateWindow("test", "/nonexistent", eng::sdl::FontPaths{}, 50, eng::sdl::WindowPlacement{}, "", err);  // 360x640
    ASSERT_TRUE(w) << err;
    eng::EngineServices svc;
    svc.renderer = &w->renderer();
    eng::Engine engine(svc);

    PushMouse(SDL_MOUSEBUTTONDOWN, 180, 320);
    PushMouse(SDL_MOUSEBUTTONUP, 36, 64);
    ASSERT_TRUE(w->PumpEvents(engine));
    EXPECT_TRUE(engine.input.pointerDownThisFrame);
    EXPECT_FALSE(engine.input.pointerUpThisFrame);
    EXPECT_NEAR(engine.input.pointer.x, 360, 1);
    EXPECT_NEAR(engine.input.pointer.y, 640, 1);
    engine.RunFrame(1 / 60.0f);
    ASSERT_TRUE(w->PumpEvents(engine));
    EXPECT_TRUE(engine.input.pointerUpThisFrame);
    EXPECT_NEAR(engine.input.pointer.x, 72, 1);
    EXPECT_NEAR(engine.input.pointer.y, 128, 1);
    engine.RunFrame(1 / 60.0f);

    // Twice as wide: the canvas keeps its height and gets bars left and right.
    SDL_Window* sw = nullptr;  // the only window there is; ids grow when tests repeat
    for (Uint32 id = 1; id < 1000 && !sw; ++id) sw = SDL_GetWindowFromID(id);
    ASSERT_NE(sw, nullptr);
    SDL_SetWindowSize(sw, 720, 640);
    PushMouse(SDL_MOUSEMOTION, 180 + 90, 160);
    ASSERT_TRUE(w->PumpEvents(engine));
    EXPECT_NEAR(engine.input.pointer.x, 180, 1);
    EXPECT_NEAR(engine.input.pointer.y, 320, 1);

    w->renderer().Begin({1, 1, 1, 1});
    w->renderer().End();
    EXPECT_GT(w->WaitFrame(), 0.0f);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(w->PumpEvents(engine));
}

}  // namespace

// The window game's copy button: the account code reaches the desktop's clipboard.
TEST(WindowTest, CopyPutsTextOnTheClipboard) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    eng::LogSetQuiet(true);
    std::string err;
    auto w = eng::sdl::CreateWindow("test", "/nonexistent", eng::sdl::FontPaths{}, 50, eng::sdl::WindowPlacement{}, "", err);
    ASSERT_TRUE(w) << err;
    eng::LinuxDesktop desktop(eng::sdl::SetClipboard);
    ASSERT_TRUE(desktop.SetClipboardText("abc123-계정"));
    char* clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "abc123-계정");
    SDL_free(clip);
}

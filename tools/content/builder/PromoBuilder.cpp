/*
 * Draws the promotion pictures in code and writes them, with the XML list that points to them,
 * below one root folder. Build takes the app table, saves the list, then renders and saves three
 * pictures per app. A picture starts as an RGB raster from Paint, which shades a background and
 * lays a shape over it by signed distance; the raster then goes to stb as PNG, or is reduced to a
 * fixed 256-entry palette for giflib. The encoders collect their output in strings, so a picture
 * reaches the disk only once it is complete. Encoding and write failures surface as exceptions.
 */
#include "PromoBuilder.h"

#include <gif_lib.h>
#include <pugixml.hpp>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "engine/io/FileSystem.h"

namespace contentbuild {

namespace {

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// Clamping t lets callers pass a ramp that runs past 0 or 1, as Paint does for the motif's edge; 0
// gives a and 1 gives b.
Rgb Mix(Rgb a, Rgb b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// HSV to RGB. The hue wraps at 1, so 0.95 + 0.08 lands on 0.03, but it must not be negative,
// because its sector indexes the table.
Rgb Hue(float hue, float saturation, float value) {
  const float h = std::fmod(hue, 1.0f) * 6.0f;
  const float c = value * saturation;
  const float x = c * (1.0f - std::abs(std::fmod(h, 2.0f) - 1.0f));
  const Rgb table[6] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
  // The sector is the whole part of h: hue 0.33 gives h = 1.98 and so entry 1, {x, c, 0}, a green.
  // The min keeps the index inside the table.
  const Rgb rgb = table[std::min(5, static_cast<int>(h))];
  const float m = value - c;
  return {rgb.r + m, rgb.g + m, rgb.b + m};
}

// Signed distance of the app's motif at p (centre 0, radius about 1); `phase` animates it.
float Motif(int motif, float px, float py, float phase) {
  const float r = std::sqrt(px * px + py * py);
  const float a = std::atan2(py, px);
  switch (motif % 5) {
    case 0:  // a star whose points turn
      // The cosine repeats five times per turn, which makes five points; the outline's radius
      // swings between 0.35 and 0.75.
      return r - (0.55f + 0.2f * std::cos(5.0f * (a - phase)));
    case 1:  // a ring that breathes
      return std::abs(r - (0.5f + 0.1f * std::sin(phase * 2.0f))) - 0.12f;
    case 2: {  // a square that spins
      const float c = std::cos(phase), s = std::sin(phase);
      const float qx = std::abs(c * px + s * py), qy = std::abs(-s * px + c * py);
      return std::max(qx, qy) - 0.45f;
    }
    case 3:  // a moon whose shadow moves
      // Cuts one disc out of another: max(a, -b) is negative only inside the 0.6 disc and outside
      // the 0.45 shadow, whose centre swings 0.35 to either side.
      return std::max(r - 0.6f, -(std::sqrt((px - 0.35f * std::cos(phase)) * (px - 0.35f * std::cos(phase)) +
                                            (py - 0.25f) * (py - 0.25f)) -
                                  0.45f));
    default:  // three bouncing dots
    {
      float d = 1e9f;
      for (int i = 0; i < 3; ++i) {
        const float cx = -0.5f + 0.5f * i;
        const float cy = 0.25f * std::sin(phase + i * 2.1f);
        // The smallest distance wins, which joins the three dots into one shape.
        d = std::min(d, std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)) - 0.2f);
      }
      return d;
    }
  }
}

// The app's picture: a rounded tile in its colour with the motif in light.
std::vector<uint8_t> Paint(const PromoApp& app, int width, int height, float phase) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const Rgb deep = Hue(app.hue, 0.75f, 0.45f), bright = Hue(app.hue + 0.08f, 0.6f, 0.95f);
  const Rgb light{1.0f, 0.97f, 0.9f};
  // The shorter side spans -1 to 1, so the motif keeps its proportions on wide pictures: a 600x200
  // banner has scale 0.01 and runs from about -3 to 3 across.
  const float scale = 2.0f / std::min(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Samples at pixel centres, with v pointing up although rows are stored from the top down.
      const float u = (x + 0.5f - width * 0.5f) * scale, v = (height * 0.5f - y - 0.5f) * scale;
      Rgb c = Mix(deep, bright, 0.5f + 0.35f * v + 0.15f * std::sin(u * 2.0f + phase));
      const float d = Motif(app.motif, u * 1.25f, v * 1.25f, phase);
      // Turns the distance into a soft edge: fully light at d = -0.042 or less, half at the
      // outline, no light from 0.042 on. On a 128-pixel icon that ramp is about four pixels wide.
      c = Mix(c, light, 0.5f - d * 12.0f);
      uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      px[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f));
      px[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f));
      px[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f));
    }
  }
  return rgb;
}

// Output callback for stb: context is the std::string that Png passes in. It appends, so the image
// may arrive in several pieces.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string Png(const std::vector<uint8_t>& rgb, int width, int height) {
  std::string png;
  if (!stbi_write_png_to_func(&AppendBytes, &png, width, height, 3, rgb.data(), width * 3)) {
    throw std::runtime_error("PNG encoding failed");
  }
  return png;
}

// Output callback for giflib, which keeps the string given to EGifOpen in UserData. Returning the
// full length reports success; a different count would count as a write error.
int WriteToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  return length;
}

// A fixed palette: a 6x6x6 colour cube and 40 greys.
std::array<GifColorType, 256> Palette() {
  // Cube entries lie at r * 36 + g * 6 + b, and the greys follow from 216 on. Nearest computes its
  // indices from this layout, so the two must change together.
  std::array<GifColorType, 256> colours{};
  int i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        colours[i++] = {static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 51), static_cast<GifByteType>(b * 51)};
  // i carries on from the cube; k runs from 0 to 39, so the greys go from black to white
  // inclusive.
  for (int k = 0; i < 256; ++i, ++k) {
    const auto grey = static_cast<GifByteType>(std::lround(k * 255.0 / 39.0));
    colours[i] = {grey, grey, grey};
  }
  return colours;
}

// The palette entry nearest a colour: the cube's nearest corner or the nearest grey.
GifByteType Nearest(const std::array<GifColorType, 256>& palette, const uint8_t* px) {
  const auto distance = [&](int i) {
    const int dr = palette[i].Red - px[0], dg = palette[i].Green - px[1], db = palette[i].Blue - px[2];
    return dr * dr + dg * dg + db * db;
  };
  // Adding 25 before dividing by 51 rounds each channel to its nearest cube step: 128 gives 153 /
  // 51 = 3, the step with value 153.
  const int cube = ((px[0] + 25) / 51) * 36 + ((px[1] + 25) / 51) * 6 + (px[2] + 25) / 51;
  // For the pixel (128, 128, 128) this gives 216 + 20, a grey of 131. Its squared distance is 27
  // against 1875 for the cube entry, so the grey wins; on a tie the cube entry is kept.
  const int grey = 216 + (((px[0] + px[1] + px[2]) / 3) * 39 + 127) / 255;
  return static_cast<GifByteType>(distance(grey) < distance(cube) ? grey : cube);
}

// Reads the error from gif, so it has to run before the file is closed.
void Check(int result, GifFileType* gif, const char* what) {
  if (result != GIF_OK) throw std::runtime_error(std::string("GIF encoding failed at ") + what + ": " + GifErrorString(gif->Error));
}

// Creates the parent folders first, so a build can start from an empty root.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  engine::FileSystem::CreateDirectories(path.parent_path());
  if (!engine::FileSystem::WriteAtomic(path, bytes)) throw std::runtime_error("cannot write " + path.string());
}

// The text after the last dot, such as "orbitgarden". Without a dot, rfind gives npos, npos + 1
// wraps to 0 and the whole name is kept. Slugs name the files, so two apps must not share one.
std::string Slug(const std::string& packageName) { return packageName.substr(packageName.rfind('.') + 1); }

}  // namespace

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// The order here is the order in the XML list.
const std::vector<PromoApp>& PromoBuilder::Apps() {
  static const std::vector<PromoApp> apps = {
      {"Orbit Garden", "Grow a garden on a tiny spinning planet.", "com.temposight.promo.orbitgarden", 0.33f, 0},
      {"Pixel Harbor", "Run a busy harbour one crate at a time.", "com.temposight.promo.pixelharbor", 0.58f, 2},
      {"Lantern Drift", "Guide paper lanterns through the night wind.", "com.temposight.promo.lanterndrift", 0.08f, 1},
      {"Marble Parade", "Roll, bounce and race through glass mazes.", "com.temposight.promo.marbleparade", 0.83f, 4},
      {"Moonlit Chess", "Quiet chess puzzles under a slow moon.", "com.temposight.promo.moonlitchess", 0.68f, 3},
      {"Tiny Tempo", "Tap along to pocket-sized songs.", "com.temposight.promo.tinytempo", 0.95f, 0},
  };
  return apps;
}

std::string PromoBuilder::ListXml(const std::vector<PromoApp>& apps) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("gifts");
  for (const PromoApp& app : apps) {
    const std::string slug = Slug(app.packageName);
    pugi::xml_node gift = root.append_child("gift");
    gift.append_child("title").text() = app.title.c_str();
    gift.append_child("info").text() = app.info.c_str();
    gift.append_child("packagename").text() = app.packageName.c_str();
    // These three paths are relative to the root and must match the places where Build saves the
    // files.
    gift.append_child("icon_imagePath").text() = ("V2/icon/" + slug + ".png").c_str();
    gift.append_child("icon_gifPath").text() = ("V2/gif/" + slug + ".gif").c_str();
    gift.append_child("icon_bannerPath").text() = ("V2/banner/" + slug + ".png").c_str();
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// Phase 0 is also the first frame of the GIF, so the icon and the animation start from the same
// drawing.
std::string PromoBuilder::IconPng(const PromoApp& app, int size) { return Png(Paint(app, size, size, 0.0f), size, size); }

std::string PromoBuilder::BannerPng(const PromoApp& app, int width, int height) {
  return Png(Paint(app, width, height, 0.6f), width, height);
}

// Streams the frames through giflib into bytes. The screen description comes first, then the loop
// extension, then for each frame its control block, its description and its rows; the format
// depends on this order.
std::string PromoBuilder::AnimatedGif(const PromoApp& app, int size, int frames) {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, WriteToString, &error);
  if (!gif) throw std::runtime_error("GIF encoder unavailable");
  const auto palette = Palette();
  ColorMapObject* map = GifMakeMapObject(256, palette.data());
  try {
    // Selects GIF89a, which the extensions below need. It must come before the screen description,
    // because that call writes the version header.
    EGifSetGifVersion(gif, true);
    Check(EGifPutScreenDesc(gif, size, size, 8, 0, map), gif, "screen");
    // Loops for ever.
    Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, "loop");
    Check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), gif, "loop");
    const GifByteType loop[3] = {1, 0, 0};
    Check(EGifPutExtensionBlock(gif, 3, loop), gif, "loop");
    Check(EGifPutExtensionTrailer(gif), gif, "loop");
    std::vector<GifByteType> row(static_cast<size_t>(size));
    for (int f = 0; f < frames; ++f) {
      // The delay is in hundredths of a second: 8 is 80 ms, so the default twelve frames last 0.96
      // s.
      GraphicsControlBlock control{DISPOSE_DO_NOT, false, 8, NO_TRANSPARENT_COLOR};
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), gif, "frame control");
      // Without a map of its own, the frame uses the palette of the screen description.
      Check(EGifPutImageDesc(gif, 0, 0, size, size, false, nullptr), gif, "frame");
      // The phase covers one full turn without repeating its end: with 12 frames, frame 3 is at a
      // quarter turn, and a frame 12 would equal frame 0, so the loop has no jump.
      const std::vector<uint8_t> rgb = Paint(app, size, size, 2.0f * kPi * f / frames);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) row[x] = Nearest(palette, &rgb[(static_cast<size_t>(y) * size + x) * 3]);
        Check(EGifPutLine(gif, row.data(), size), gif, "pixels");
      }
    }
  } catch (...) {
    // The map belongs to this function, not to gif, so both ways out free it. The exception
    // already holds its message, so closing gif here loses nothing.
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    throw;
  }
  GifFreeMapObject(map);
  // Closing writes the end of the GIF, so bytes is complete only after this succeeds.
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("GIF encoding failed at the end");
  return bytes;
}

// The list is written first. If a later file fails, the exception leaves the files written so far
// in place.
int PromoBuilder::Build(const std::filesystem::path& root) {
  const auto& apps = Apps();
  WriteFile(root / "V2" / "GameAndroid.xml", ListXml(apps));
  for (const PromoApp& app : apps) {
    const std::string slug = Slug(app.packageName);
    WriteFile(root / "V2" / "icon" / (slug + ".png"), IconPng(app));
    WriteFile(root / "V2" / "gif" / (slug + ".gif"), AnimatedGif(app));
    WriteFile(root / "V2" / "banner" / (slug + ".png"), BannerPng(app));
  }
  return static_cast<int>(apps.size());
}

}  // namespace contentbuild

/*
 * Turns GIF bytes into whole RGBA frames, one Texture per image, with a display time for each.
 * DecodeFile checks the size on disk, reads the bytes and hands them to Decode, which walks the
 * records through giflib. A graphics control extension fills a control block that the next image
 * uses for transparency, delay and disposal. Images are painted over one shared canvas, so records
 * must be handled in file order. A failure gives nullopt and a reason, and frames already decoded
 * are dropped.
 */
#include "engine/render/GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "engine/io/FileSystem.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t offset = 0;
};

// Copies at most what is left, so a request for 16 bytes with 10 remaining returns 10 and the next
// one returns 0; giflib takes a short read as an error.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const size_t left = reader->bytes->size() - reader->offset;
  const size_t n = std::min(left, static_cast<size_t>(std::max(length, 0)));
  if (n > 0) std::memcpy(out, reader->bytes->data() + reader->offset, n);  // an empty file has no data()
  reader->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "unknown GIF error";
}

}  // namespace

std::optional<GifAnimation> GifDecoder::Decode(const std::vector<uint8_t>& bytes, const std::string& name,
                                               std::string& error) {
  MemoryReader reader{&bytes};
  int code = 0;
  // giflib keeps the reader's address as UserData, so the reader is declared first and outlives
  // the handle.
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &code));
  if (!gif) {
    error = "not a GIF: " + GifError(code);
    return std::nullopt;
  }
  const int width = gif->SWidth, height = gif->SHeight;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    error = "GIF size out of range";
    return std::nullopt;
  }
  const size_t frameBytes = static_cast<size_t>(width) * height * 4;
  const auto fail = [&](const std::string& why) {
    error = why;
    return std::nullopt;
  };

  GifAnimation animation;
  animation.width = width;
  animation.height = height;
  std::vector<uint8_t> canvas(frameBytes, 0);
  std::vector<GifPixelType> raster;
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  // Record by record rather than DGifSlurp: every frame's size is checked before its pixels are
  // allocated, so a hostile header cannot ask for gigabytes.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return fail("damaged GIF: " + GifError(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int extCode = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &extCode, &ext) != GIF_OK) return fail("damaged GIF extension");
      // ext[0] holds the block's length and its data starts at ext + 1.
      if (extCode == GRAPHICS_EXT_FUNC_CODE && ext) DGifExtensionToGCB(ext[0], ext + 1, &control);
      // The remaining sub-blocks have to be read even when unused, or the next record would start
      // in the middle of this one. ext turns null after the last.
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) != GIF_OK) return fail("damaged GIF extension");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return fail("damaged GIF frame: " + GifError(gif->Error));
    const GifImageDesc desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxSide || desc.Height > kMaxSide) {
      return fail("GIF frame size out of range");
    }
    // A frame is drawn clipped to the canvas; one with no pixel on it is a damaged file, and the
    // clipped bounds below are then never empty or reversed.
    if (desc.Left >= width || desc.Top >= height || desc.Left < 0 || desc.Top < 0) {
      return fail("GIF frame lies outside its canvas");
    }
    // The frame about to be added is counted too: at 1024 by 1024 a frame takes 4 MiB, so 16 fit
    // in the 64 MiB and a 17th is refused.
    if (animation.frames.size() >= kMaxFrames || frameBytes * (animation.frames.size() + 1) > kMaxDecodedBytes) {
      return fail("GIF has too many frames");
    }
    raster.assign(static_cast<size_t>(desc.Width) * desc.Height, 0);
    // Interlaced rows arrive in four passes; for a height of 10 they are 0 and 8, then 4, then 2
    // and 6, then the odd rows. Storing them at their final place lets the drawing below ignore
    // the difference.
    if (desc.Interlace) {
      static constexpr int kStart[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
          if (DGifGetLine(gif.get(), &raster[static_cast<size_t>(row) * desc.Width], desc.Width) != GIF_OK) {
            return fail("damaged GIF pixels");
          }
        }
      }
    } else {
      for (int row = 0; row < desc.Height; ++row) {
        if (DGifGetLine(gif.get(), &raster[static_cast<size_t>(row) * desc.Width], desc.Width) != GIF_OK) {
          return fail("damaged GIF pixels");
        }
      }
    }
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colours) return fail("GIF frame without colours");
    // The canvas is saved before drawing, because this disposal mode must bring back the picture
    // without this frame. Other modes skip the copy.
    const std::vector<uint8_t> before = control.DisposalMode == DISPOSE_PREVIOUS ? canvas : std::vector<uint8_t>{};

    // Only the part of the frame inside the canvas is drawn.
    const int x0 = desc.Left, y0 = desc.Top;
    const int x1 = std::min(width, desc.Left + desc.Width), y1 = std::min(height, desc.Top + desc.Height);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const int index = raster[static_cast<size_t>(y - desc.Top) * desc.Width + (x - desc.Left)];
        // Skipped pixels keep what earlier frames left there. An index past the end of the colour
        // table is treated the same way, which keeps the lookup inside the table.
        if (index == control.TransparentColor || index >= colours->ColorCount) continue;
        const GifColorType& c = colours->Colors[index];
        uint8_t* px = &canvas[(static_cast<size_t>(y) * width + x) * 4];
        px[0] = c.Red;
        px[1] = c.Green;
        px[2] = c.Blue;
        px[3] = 255;
      }
    }
    auto frame = std::make_shared<Texture>(name + "#" + std::to_string(animation.frames.size()), width, height);
    // The picture is copied before disposal, since disposal changes only what the next frame is
    // drawn on.
    frame->MutablePixels() = canvas;
    animation.frames.push_back(std::move(frame));
    const double delay = control.DelayTime / 100.0;
    // DelayTime counts hundredths of a second: 1 gives 0.01, under the minimum, and becomes 0.1,
    // while 2 gives 0.02 and is kept.
    animation.delays.push_back(delay < kMinDelaySeconds ? kDefaultDelaySeconds : delay);

    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = y0; y < y1; ++y) {
        std::fill_n(&canvas[(static_cast<size_t>(y) * width + x0) * 4], static_cast<size_t>(x1 - x0) * 4, 0);
      }
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
    }
    // A control block applies to the one frame after it.
    control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (animation.frames.empty()) return fail("GIF has no frames");
  return animation;
}

std::optional<GifAnimation> GifDecoder::DecodeFile(const std::filesystem::path& path, std::string& error) {
  const int64_t size = FileSystem::FileSize(path);
  if (size < 0) {
    error = "missing file";
    return std::nullopt;
  }
  // Checked before reading, so an oversized file is never loaded into memory.
  if (size > kMaxFileBytes) {
    error = "GIF file too large";
    return std::nullopt;
  }
  const auto bytes = FileSystem::ReadBytes(path);
  if (!bytes) {
    error = "unreadable file";
    return std::nullopt;
  }
  return Decode(*bytes, path.filename().string(), error);
}

}  // namespace engine

#pragma once
// Pictures built byte by byte for the tests of the picture readers: a GIF whose frame sits where
// its header says it should not, and valid PNGs of any size, cheap to write because they are blank.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

inline void PutLittle16(std::string& out, int value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// An 8 x 8 canvas with two colours and one 4 x 4 frame of colour 0 at (left, top), disposed to
// the background. The frame's pixels are coded as a clear code and two literals, over and over,
// so the code width stays three bits.
inline std::string GifWithFrameAt(int left, int top) {
  std::string gif = "GIF89a";
  PutLittle16(gif, 8);
  PutLittle16(gif, 8);
  gif += std::string("\x80\x00\x00", 3);                         // a global table of two colours
  gif += std::string("\x00\x00\x00\xff\xff\xff", 6);             // black, white
  gif += std::string("\x21\xf9\x04\x08\x0a\x00\x00\x00", 8);     // disposal "background", 0.1 s
  gif += '\x2c';
  PutLittle16(gif, left);
  PutLittle16(gif, top);
  PutLittle16(gif, 4);
  PutLittle16(gif, 4);
  gif += '\x00';
  gif += '\x02';  // LZW minimum code size
  std::vector<int> codes;
  for (int pair = 0; pair < 8; ++pair) codes.insert(codes.end(), {4, 0, 0});
  codes.push_back(5);
  std::string data;
  uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    bits |= static_cast<uint32_t>(code) << count;
    count += 3;
    while (count >= 8) {
      data += static_cast<char>(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data += static_cast<char>(bits & 0xff);
  gif += static_cast<char>(data.size());
  gif += data;
  gif += '\x00';
  gif += '\x3b';
  return gif;
}

inline void PutPngChunk(std::string& png, const char* type, const std::string& data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((length >> shift) & 0xff);
  const std::string body = std::string(type, 4) + data;
  png += body;
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xff);
}

// A valid black grey-scale PNG of width x height: it decodes, to width * height * 4 bytes of RGBA.
inline std::string BlankPng(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
  }
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
  PutPngChunk(png, "IHDR", header);
  const std::string rows(static_cast<size_t>(width + 1) * height, '\0');  // filter byte 0, then zeros
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 1);
  packed.resize(packedSize);
  PutPngChunk(png, "IDAT", packed);
  PutPngChunk(png, "IEND", "");
  return png;
}

}  // namespace hostile

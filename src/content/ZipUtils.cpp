/*
 * Packs text with zlib into a GZIP stream and encodes it as Base64, and reverses both steps.
 * Compression is done in one call into a buffer sized beforehand. Decompression runs in fixed
 * chunks, because the unpacked size is not known in advance and has to be held to a limit.
 * Failures are thrown, with the zlib state released by a guard.
 */
#include "content/ZipUtils.h"

#include <zlib.h>

#include <memory>
#include <stdexcept>

#include "content/Base64.h"

namespace VorniskTools {

namespace {

// windowBits 15 plus 16 selects the GZIP wrapper.
constexpr int kGzipWindowBits = 31;
// Output bytes per inflate call; the buffer lives on the stack.
constexpr size_t kChunk = 16384;

// Deleter that frees zlib's inner state only; the z_stream itself is a local variable.
struct InflateEnd {
  void operator()(z_stream* s) const { inflateEnd(s); }
};
struct DeflateEnd {
  void operator()(z_stream* s) const { deflateEnd(s); }
};

}  // namespace

std::string ZipUtils::CompressString(std::string_view str) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("gzip: set-up failed");
  }
  // Created only after set-up succeeded, and declared after the stream so that it is destroyed
  // first.
  std::unique_ptr<z_stream, DeflateEnd> guard(&stream);
  // deflateBound gives the worst-case size, so a single Z_FINISH call can complete; any status but
  // Z_STREAM_END is therefore a failure.
  std::string packed(deflateBound(&stream, static_cast<uLong>(str.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(str.data()));
  stream.avail_in = static_cast<uInt>(str.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
  // Cuts off the unused tail, which would otherwise be encoded as data.
  packed.resize(stream.total_out);
  return Base64::Encode(packed);
}

std::string ZipUtils::DecompressString(std::string_view str, size_t maxBytes) {
  const std::string packed = Base64::Decode(str);
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::runtime_error("gzip: set-up failed");
  std::unique_ptr<z_stream, InflateEnd> guard(&stream);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char chunk[kChunk];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = kChunk;
    status = inflate(&stream, Z_NO_FLUSH);
    // A stream cut off in its data ends up here: with no input left and no progress, inflate
    // returns Z_BUF_ERROR, usually without a message, hence "truncated".
    if (status != Z_OK && status != Z_STREAM_END) {
      throw std::runtime_error(std::string("gzip: damaged data: ") + (stream.msg ? stream.msg : "truncated"));
    }
    const size_t produced = kChunk - stream.avail_out;
    // Tested before appending, so out never grows past maxBytes. With a limit of 20000, a first
    // full chunk of 16384 fits and a second would make 32768, which throws.
    if (out.size() + produced > maxBytes) throw std::runtime_error("gzip: unpacked text exceeds the limit");
    out.append(chunk, produced);
    // Catches input that ends inside the GZIP header: inflate accepts the bytes with Z_OK but has
    // nothing to output.
    if (status == Z_OK && produced == 0 && stream.avail_in == 0)
      throw std::runtime_error("gzip: truncated data");
  }
  // One stream must use all the input, so a second GZIP member appended to it is refused.
  if (stream.avail_in != 0) throw std::runtime_error("gzip: data after the end of the stream");
  return out;
}

}  // namespace VorniskTools

/*
 * Converts between a flat RGB byte vector and a PNG file through libpng's simplified API, in which
 * a png_image is filled in first and then drives the whole transfer.
 */
#include "desktop/png_file.h"

#include <png.h>

#include <cstdio>
#include <system_error>

namespace zorbik {

bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& rgb) {
  // The buffer must match exactly, as libpng is given no length to check: 320 x 200 needs 192000
  // bytes.
  if (width <= 0 || height <= 0 ||
      rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Written beside its name and renamed into place, so that whoever watches the folder for new
  // pictures never reads half of one.
  std::filesystem::path partial = path;
  partial += ".part";
  bool written =
      png_image_write_to_file(&image, partial.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
  png_image_free(&image);
  std::error_code ec;
  if (written) {
    std::filesystem::rename(partial, path, ec);
    written = !ec;
  }
  // Reached by a failed write or a failed rename; reusing ec is harmless, since written is already
  // settled.
  if (!written) std::filesystem::remove(partial, ec);
  return written;
}

bool ReadPng(const std::filesystem::path& path, int& width, int& height,
             std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  // The size follows from the format set above. The zeros matter too: with no background given,
  // libpng blends transparent pixels onto what the buffer holds, here black.
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

}  // namespace zorbik

// A record image decodes and encodes back to the same bytes, whatever they
// are: the store copies texts and doubles as they stand, so a record read
// and saved unchanged never alters a byte of it. The first byte of the input
// picks the record; the rest, padded with blanks, is its image.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "store/keyed_files.h"

namespace store = tarven::store;

namespace {

template <typename Decode, typename Encode>
void checkRoundTrip(std::span<const std::uint8_t> bytes, std::size_t length, Decode decode, Encode encode) {
  std::vector<std::uint8_t> image(bytes.begin(), bytes.begin() + std::min(bytes.size(), length));
  image.resize(length, ' ');
  std::vector<std::uint8_t> written(length, 0);
  encode(decode(image), written);
  if (written != image) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> image(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: checkRoundTrip(image, store::masterRecordLength, store::decodeMasterRecord, store::encodeMasterRecord); break;
    case 1:
      checkRoundTrip(image, store::quoteNameRecordLength, store::decodeQuoteNameRecord, store::encodeQuoteNameRecord);
      break;
    default:
      checkRoundTrip(image, store::quoteItemRecordLength, store::decodeQuoteItemRecord, store::encodeQuoteItemRecord);
      break;
  }
  return 0;
}

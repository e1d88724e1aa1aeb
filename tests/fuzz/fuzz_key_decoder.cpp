// Any byte string decodes to at most one key per byte, and the keys do not
// depend on how the bytes were split into reads, since the terminal may hand
// them over one at a time or all at once.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ui/key_decoder.h"

using tarven::ui::Key;
using tarven::ui::KeyDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  KeyDecoder whole;
  std::vector<Key> keys = whole.feed(bytes);
  whole.pause();
  if (whole.midSequence()) std::abort();

  KeyDecoder oneByOne;
  std::vector<Key> keysOneByOne;
  for (char byte : bytes) {
    for (Key key : oneByOne.feed(std::string_view(&byte, 1))) keysOneByOne.push_back(key);
  }

  if (keys.size() > size) std::abort();
  if (keys != keysOneByOne) std::abort();
  for (Key key : keys) {
    // A key is a character or a scan code, never neither.
    if (key.code == 0 && key.scan == 0) std::abort();
  }
  return 0;
}

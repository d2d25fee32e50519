#ifndef VELMORA_FLUTTER_STANDARD_CODEC_SERIALIZER_H_
#define VELMORA_FLUTTER_STANDARD_CODEC_SERIALIZER_H_

#include <cstddef>
#include <cstdint>

#include "byte_streams.h"
#include "encodable_value.h"

namespace flutter {

// Writes and reads EncodableValues in the standard binary format. Extend it
// for custom values by overriding WriteValue and ReadValueOfType and calling
// the base for everything else.
class StandardCodecSerializer {
 public:
  // Deeper lists and maps are refused both ways.
  static constexpr int kMaxNestingDepth = 128;

  StandardCodecSerializer() = default;
  virtual ~StandardCodecSerializer() = default;

  StandardCodecSerializer(const StandardCodecSerializer&) = delete;
  StandardCodecSerializer& operator=(const StandardCodecSerializer&) = delete;

  static const StandardCodecSerializer& GetInstance();

  // One value; when stream->failed() afterwards the result is meaningless.
  EncodableValue ReadValue(ByteStreamReader* stream) const;
  // Marks the stream failed for a value it cannot write (a custom value, a
  // size beyond 32 bits, nesting too deep).
  virtual void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const;

 protected:
  // The payload of a value whose type byte was already read.
  virtual EncodableValue ReadValueOfType(uint8_t type, ByteStreamReader* stream) const;

  static uint32_t ReadSize(ByteStreamReader* stream);
  static void WriteSize(size_t size, ByteStreamWriter* stream);
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_STANDARD_CODEC_SERIALIZER_H_

/*
 * Encodes EncodableValues as a type byte followed by a payload, and decodes them back. Sizes use a
 * variable-length form, fixed-width numbers are little-endian, and typed lists are padded so their
 * elements start at a multiple of their width, counted from the start of the buffer or stream.
 * Reading distrusts every size: counts are checked against the bytes left and nesting against
 * kMaxNestingDepth. Any problem marks the stream failed so that the codec rejects the whole
 * message.
 */
#include "flutter/standard_codec_serializer.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace flutter {

namespace {

// The wire values of the type byte; a byte not listed here matches no case in ReadValueOfType's
// switch and fails the stream.
enum class Type : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

void WriteType(Type type, ByteStreamWriter* stream) {
  stream->WriteByte(static_cast<uint8_t>(type));
}

template <typename E>
void WriteElements(const std::vector<E>& elements, ByteStreamWriter* stream) {
  if (elements.empty()) return;
  // Little-endian host (x64, like every Windows target): elements go as laid out.
  stream->WriteBytes(reinterpret_cast<const uint8_t*>(elements.data()),
                     elements.size() * sizeof(E));
}

// A size read from the wire is trusted only as far as the bytes behind it go.
template <typename E>
std::vector<E> ReadElements(ByteStreamReader* stream, uint32_t count) {
  std::vector<E> elements;
  // Dividing remaining() instead of multiplying count keeps count * sizeof(E) from overflowing;
  // for example 1000 int64s with 40 bytes left fail, since 40 / 8 = 5, before anything is
  // allocated.
  if (stream->failed() || count > stream->remaining() / sizeof(E)) {
    stream->Fail();
    return elements;
  }
  elements.resize(count);
  if (count > 0) {
    stream->ReadBytes(reinterpret_cast<uint8_t*>(elements.data()), count * sizeof(E));
  }
  return elements;
}

}  // namespace

const StandardCodecSerializer& StandardCodecSerializer::GetInstance() {
  // A function-local static built on first use; StandardMethodCodec uses its address as the
  // default key.
  static StandardCodecSerializer instance;
  return instance;
}

uint32_t StandardCodecSerializer::ReadSize(ByteStreamReader* stream) {
  uint8_t first = stream->ReadByte();
  // Mirrors WriteSize: 0 to 253 are the size itself, 254 is followed by two little-endian bytes,
  // and 255 by four. A failed first read yields 0, which the callers' failed() checks catch.
  if (first < 254) return first;
  if (first == 254) {
    uint8_t b[2] = {};
    stream->ReadBytes(b, 2);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8);
  }
  return static_cast<uint32_t>(stream->ReadInt32());
}

void StandardCodecSerializer::WriteSize(size_t size, ByteStreamWriter* stream) {
  // For example 300 is written as 254, 0x2C, 0x01, and 70000 as 255 followed by four bytes;
  // anything beyond 32 bits fails the stream because no form can hold it.
  if (size < 254) {
    stream->WriteByte(static_cast<uint8_t>(size));
  } else if (size <= 0xFFFF) {
    stream->WriteByte(254);
    stream->WriteByte(static_cast<uint8_t>(size));
    stream->WriteByte(static_cast<uint8_t>(size >> 8));
  } else if (size <= std::numeric_limits<uint32_t>::max()) {
    stream->WriteByte(255);
    stream->WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(size)));
  } else {
    stream->Fail();
  }
}

EncodableValue StandardCodecSerializer::ReadValue(ByteStreamReader* stream) const {
  uint8_t type = stream->ReadByte();
  // Without this check, the 0 returned by a failed read would decode as a null value.
  if (stream->failed()) return EncodableValue();
  return ReadValueOfType(type, stream);
}

EncodableValue StandardCodecSerializer::ReadValueOfType(uint8_t type,
                                                        ByteStreamReader* stream) const {
  // Type has a fixed underlying type, so casting any byte to it is allowed; a byte outside the
  // enum matches no case and reaches the Fail below.
  switch (static_cast<Type>(type)) {
    case Type::kNull:
      return EncodableValue();
    case Type::kTrue:
      return EncodableValue(true);
    case Type::kFalse:
      return EncodableValue(false);
    case Type::kInt32:
      return EncodableValue(stream->ReadInt32());
    case Type::kInt64:
      return EncodableValue(stream->ReadInt64());
    case Type::kFloat64:
      // Alignment follows the type byte: with the type byte at offset 0, the double starts at
      // offset 8 after 7 padding bytes.
      stream->ReadAlignment(8);
      return EncodableValue(stream->ReadDouble());
    case Type::kString: {
      uint32_t size = ReadSize(stream);
      // On failure the bytes are empty and so is the string; only the failed stream marks the
      // value as invalid.
      std::vector<uint8_t> bytes = ReadElements<uint8_t>(stream, size);
      return EncodableValue(std::string(bytes.begin(), bytes.end()));
    }
    case Type::kUInt8List: {
      uint32_t size = ReadSize(stream);
      return EncodableValue(ReadElements<uint8_t>(stream, size));
    }
    case Type::kInt32List: {
      uint32_t size = ReadSize(stream);
      stream->ReadAlignment(4);
      return EncodableValue(ReadElements<int32_t>(stream, size));
    }
    case Type::kInt64List: {
      uint32_t size = ReadSize(stream);
      stream->ReadAlignment(8);
      return EncodableValue(ReadElements<int64_t>(stream, size));
    }
    case Type::kFloat64List: {
      uint32_t size = ReadSize(stream);
      stream->ReadAlignment(8);
      return EncodableValue(ReadElements<double>(stream, size));
    }
    case Type::kFloat32List: {
      uint32_t size = ReadSize(stream);
      stream->ReadAlignment(4);
      return EncodableValue(ReadElements<float>(stream, size));
    }
    case Type::kList: {
      uint32_t size = ReadSize(stream);
      // Every element takes at least its type byte.
      if (stream->failed() || size > stream->remaining() ||
          !stream->EnterNested(kMaxNestingDepth)) {
        stream->Fail();
        return EncodableValue();
      }
      EncodableList list;
      // The reserve is bounded by the remaining-bytes check above, so an oversized count cannot
      // force a huge allocation.
      list.reserve(size);
      for (uint32_t i = 0; i < size && !stream->failed(); ++i) {
        list.push_back(ReadValue(stream));
      }
      stream->LeaveNested();
      if (stream->failed()) return EncodableValue();
      return EncodableValue(std::move(list));
    }
    case Type::kMap: {
      uint32_t size = ReadSize(stream);
      // Each entry needs at least a key type byte and a value type byte, hence half the bytes
      // left.
      if (stream->failed() || size > stream->remaining() / 2 ||
          !stream->EnterNested(kMaxNestingDepth)) {
        stream->Fail();
        return EncodableValue();
      }
      EncodableMap map;
      for (uint32_t i = 0; i < size && !stream->failed(); ++i) {
        EncodableValue key = ReadValue(stream);
        EncodableValue value = ReadValue(stream);
        if (stream->failed()) break;
        // A repeated key keeps the later value.
        map[std::move(key)] = std::move(value);
      }
      stream->LeaveNested();
      if (stream->failed()) return EncodableValue();
      return EncodableValue(std::move(map));
    }
  }
  // Includes 5, the big-integer type, which nothing here can hold.
  stream->Fail();
  return EncodableValue();
}

void StandardCodecSerializer::WriteValue(const EncodableValue& value,
                                         ByteStreamWriter* stream) const {
  // Once the stream has failed nothing more is appended, and StandardMethodCodec's Finish discards
  // the partial buffer.
  if (stream->failed()) return;
  // The cases follow EncodableValue's variant index, as the std::get in each case shows; any index
  // not handled here falls to default.
  switch (value.index()) {
    case 0:
      WriteType(Type::kNull, stream);
      break;
    case 1:
      WriteType(std::get<bool>(value) ? Type::kTrue : Type::kFalse, stream);
      break;
    case 2:
      WriteType(Type::kInt32, stream);
      stream->WriteInt32(std::get<int32_t>(value));
      break;
    case 3:
      WriteType(Type::kInt64, stream);
      stream->WriteInt64(std::get<int64_t>(value));
      break;
    case 4:
      WriteType(Type::kFloat64, stream);
      // Pads with zeros so the double sits on a multiple of 8 from the buffer start, matching
      // ReadAlignment on the reading side.
      stream->WriteAlignment(8);
      stream->WriteDouble(std::get<double>(value));
      break;
    case 5: {
      const auto& s = std::get<std::string>(value);
      WriteType(Type::kString, stream);
      WriteSize(s.size(), stream);
      stream->WriteBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
      break;
    }
    case 6: {
      const auto& v = std::get<std::vector<uint8_t>>(value);
      WriteType(Type::kUInt8List, stream);
      WriteSize(v.size(), stream);
      WriteElements(v, stream);
      break;
    }
    case 7: {
      const auto& v = std::get<std::vector<int32_t>>(value);
      WriteType(Type::kInt32List, stream);
      WriteSize(v.size(), stream);
      stream->WriteAlignment(4);
      WriteElements(v, stream);
      break;
    }
    case 8: {
      const auto& v = std::get<std::vector<int64_t>>(value);
      WriteType(Type::kInt64List, stream);
      WriteSize(v.size(), stream);
      stream->WriteAlignment(8);
      WriteElements(v, stream);
      break;
    }
    case 9: {
      const auto& v = std::get<std::vector<double>>(value);
      WriteType(Type::kFloat64List, stream);
      WriteSize(v.size(), stream);
      stream->WriteAlignment(8);
      WriteElements(v, stream);
      break;
    }
    case 10: {
      const auto& list = std::get<EncodableList>(value);
      // Entering before the type byte means a list nested too deep writes nothing at all and only
      // marks the stream failed.
      if (!stream->EnterNested(kMaxNestingDepth)) return;
      WriteType(Type::kList, stream);
      WriteSize(list.size(), stream);
      for (const auto& item : list) WriteValue(item, stream);
      stream->LeaveNested();
      break;
    }
    case 11: {
      const auto& map = std::get<EncodableMap>(value);
      if (!stream->EnterNested(kMaxNestingDepth)) return;
      WriteType(Type::kMap, stream);
      WriteSize(map.size(), stream);
      // Entries go out in the map's own iteration order, key before value, which is the order the
      // reader expects.
      for (const auto& entry : map) {
        WriteValue(entry.first, stream);
        WriteValue(entry.second, stream);
      }
      stream->LeaveNested();
      break;
    }
    case 13: {
      const auto& v = std::get<std::vector<float>>(value);
      WriteType(Type::kFloat32List, stream);
      WriteSize(v.size(), stream);
      stream->WriteAlignment(4);
      WriteElements(v, stream);
      break;
    }
    default:
      // A custom value needs a serializer that knows it.
      stream->Fail();
      break;
  }
}

}  // namespace flutter

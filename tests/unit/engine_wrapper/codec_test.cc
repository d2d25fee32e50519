/*
 * Checks the standard method codec and its value serializer against exact wire bytes, and checks
 * that malformed input is refused. Small helpers encode bare values or calls through the shared
 * serializer and codec. They decode through GuardedBytes, and a decode only succeeds when every
 * byte is used. Parameter tables then cover each value type, padding counted from the message
 * start, size-prefix boundaries, the nesting limit, broken calls and reply envelopes.
 * RecordingResult notes which reply hook ran. Other tests check that EncodableValue orders values
 * as its std::variant base does, so map key order and duplicate-key decoding stay predictable.
 */
#include <flutter/encodable_value.h>
#include <flutter/method_result.h>
#include <flutter/standard_codec_serializer.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using engine_wrapper_test::Bytes;
using engine_wrapper_test::CerrCapture;
using engine_wrapper_test::GuardedBytes;
using engine_wrapper_test::Hex;
using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::StandardCodecSerializer;
using flutter::StandardMethodCodec;

// Every helper goes through this one shared codec; the last test checks that GetInstance returns
// the same object each time, and that a null serializer means the standard one.
const StandardMethodCodec& Codec() { return StandardMethodCodec::GetInstance(); }

// Writes a bare value, with no call or envelope around it, and turns a writer failure into
// nullopt. This is how the tests observe unwritable custom values and nesting past the limit.
std::optional<std::vector<uint8_t>> EncodeValue(const EncodableValue& value) {
  std::vector<uint8_t> bytes;
  flutter::ByteStreamWriter writer(&bytes);
  StandardCodecSerializer::GetInstance().WriteValue(value, &writer);
  if (writer.failed()) return std::nullopt;
  return bytes;
}

// Decodes one value that must take all of bytes; reads from guarded memory.
std::optional<EncodableValue> DecodeValue(const std::vector<uint8_t>& bytes) {
  GuardedBytes guarded(bytes);
  flutter::ByteStreamReader reader(guarded.data(), guarded.size());
  EncodableValue value = StandardCodecSerializer::GetInstance().ReadValue(&reader);
  // Leftover bytes count as failure, so each table entry's hex must be exactly one value: "00 00"
  // is not accepted as null.
  if (reader.failed() || reader.remaining() != 0) return std::nullopt;
  return value;
}

// An encoding failure comes back as an empty vector. No valid call is empty, because even an empty
// name takes its type and size bytes.
std::vector<uint8_t> EncodeCall(const std::string& method, std::unique_ptr<EncodableValue> args) {
  MethodCall<EncodableValue> call(method, std::move(args));
  auto bytes = Codec().EncodeMethodCall(call);
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// A null pointer means the codec refused the bytes; the tests never see partial calls.
std::unique_ptr<MethodCall<EncodableValue>> DecodeCall(const std::vector<uint8_t>& bytes) {
  GuardedBytes guarded(bytes);
  return Codec().DecodeMethodCall(guarded.data(), guarded.size());
}

// Takes the first part by value and appends to that copy. The tables use it to put a valid name
// such as kName in front of a broken argument.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records how a reply was handed over.
class RecordingResult : public flutter::MethodResult<EncodableValue> {
 public:
  // Stays empty until a hook runs, so refused envelopes can be told apart from every accepted
  // reply.
  std::string outcome;  // "success", "error", "not implemented", or empty
  // Filled only when SuccessInternal gets a non-null pointer, so a success without a value leaves
  // it unset.
  std::optional<EncodableValue> value;
  std::string code, message;
  // Filled only when ErrorInternal gets a non-null details pointer.
  std::optional<EncodableValue> details;

 protected:
  // MethodResult's public Success, Error and NotImplemented reach these hooks. MethodResultOnce
  // shows that only the first answer gets through, so the fields hold a single reply.
  void SuccessInternal(const EncodableValue* result) override {
    outcome = "success";
    if (result) value = *result;
  }
  void ErrorInternal(const std::string& c, const std::string& m,
                     const EncodableValue* d) override {
    outcome = "error";
    code = c;
    message = m;
    if (d) details = *d;
  }
  void NotImplementedInternal() override { outcome = "not implemented"; }
};

// ---- The documented example ----

TEST(CodecMethodCall, EncodesTheDeleteFileExampleByteForByte) {
  // A one-entry map whose key is "identifier" and whose value is "a/b".
  auto args = std::make_unique<EncodableValue>(
      EncodableMap{{EncodableValue("identifier"), EncodableValue("a/b")}});
  // 07 0a is the string type with size 10 for "deleteFile". 0d 01 is a map with one entry, then
  // the key 07 0a "identifier" and the value 07 03 "a/b".
  EXPECT_EQ(Hex(EncodeCall("deleteFile", std::move(args))),
            "07 0a 64 65 6c 65 74 65 46 69 6c 65 0d 01 07 0a 69 64 65 6e 74 69 66 69 65 72 07 "
            "03 61 2f 62");
}

TEST(CodecMethodCall, DecodesTheDeleteFileExample) {
  // Same bytes as the encoding test, so the example holds in both directions.
  auto call = DecodeCall(Bytes(
      "07 0a 64 65 6c 65 74 65 46 69 6c 65 0d 01 07 0a 69 64 65 6e 74 69 66 69 65 72 07 03 61 "
      "2f 62"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method_name(), "deleteFile");
  // Checked before dereferencing, so a missing argument fails the test instead of crashing it.
  ASSERT_NE(call->arguments(), nullptr);
  EXPECT_EQ(*call->arguments(),
            EncodableValue(EncodableMap{{EncodableValue("identifier"), EncodableValue("a/b")}}));
}

TEST(CodecMethodCall, SuccessEnvelopeOfTrueIsZeroOne) {
  EncodableValue value(true);
  // A success envelope is the marker byte 00 followed by one encoded value, here 01 for true.
  auto bytes = Codec().EncodeSuccessEnvelope(&value);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(Hex(*bytes), "00 01");
}

TEST(CodecMethodCall, EnvelopesWithoutValueCarryNull) {
  auto success = Codec().EncodeSuccessEnvelope();
  ASSERT_TRUE(success);
  EXPECT_EQ(Hex(*success), "00 00");
  // The error envelope is 01, the code string, the message string, and a trailing 00 for the
  // absent details.
  auto error = Codec().EncodeErrorEnvelope("bad", "why");
  ASSERT_TRUE(error);
  EXPECT_EQ(Hex(*error), "01 07 03 62 61 64 07 03 77 68 79 00");
}

TEST(CodecMethodCall, CallWithoutArgumentsEncodesNullAndDecodesToNullValue) {
  // Null arguments are still written: the name 07 01 "m" is followed by 00.
  std::vector<uint8_t> bytes = EncodeCall("m", nullptr);
  EXPECT_EQ(Hex(bytes), "07 01 6d 00");
  // The other side may also leave the arguments out altogether.
  for (const auto& message : {bytes, Bytes("07 01 6d")}) {
    auto call = DecodeCall(message);
    ASSERT_TRUE(call);
    // Whether the 00 is present or not, the decoded call holds a non-null pointer to a null value,
    // so handlers can read the arguments without a null check.
    ASSERT_NE(call->arguments(), nullptr);
    EXPECT_TRUE(call->arguments()->IsNull());
  }
}

// ---- Every type, byte for byte, and back ----

struct TypeCase {
  // Also the test's suffix in the list of test names.
  const char* name;
  EncodableValue value;
  // Spaced lowercase hex, the form Hex produces and Bytes reads back.
  const char* bytes;
};

// Test names stay readable in the test list.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

// Runs one round trip for each TypeCase row.
class CodecEveryType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CodecEveryType, EncodesToTheWireFormatAndBack) {
  const TypeCase& c = GetParam();
  // Encode and decode are checked separately, so one wrong side cannot hide behind the other.
  auto encoded = EncodeValue(c.value);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(Hex(*encoded), c.bytes);
  auto decoded = DecodeValue(Bytes(c.bytes));
  ASSERT_TRUE(decoded);
  // int32 1 and int64 1 compare unequal, but checking the index also reports a changed alternative
  // on its own.
  EXPECT_EQ(decoded->index(), c.value.index());
  EXPECT_EQ(*decoded, c.value);
}

// Numbers are little-endian. Doubles, int64 lists and double lists are padded to 8 bytes from the
// buffer start. int32 and float32 lists are padded to 4. An int64 holding 7 keeps type 04 rather
// than shrinking to int32.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecEveryType,
    ::testing::Values(
        TypeCase{"null", EncodableValue(), "00"},
        TypeCase{"true", EncodableValue(true), "01"},
        TypeCase{"false", EncodableValue(false), "02"},
        TypeCase{"int32", EncodableValue(int32_t{-2}), "03 fe ff ff ff"},
        TypeCase{"int32_max", EncodableValue(std::numeric_limits<int32_t>::max()),
                 "03 ff ff ff 7f"},
        TypeCase{"int64", EncodableValue(int64_t{1} << 40), "04 00 00 00 00 00 01 00 00"},
        TypeCase{"int64_small_stays_int64", EncodableValue(int64_t{7}),
                 "04 07 00 00 00 00 00 00 00"},
        TypeCase{"float64", EncodableValue(1.5),
                 "06 00 00 00 00 00 00 00 00 00 00 00 00 00 f8 3f"},
        TypeCase{"string", EncodableValue("ab"), "07 02 61 62"},
        TypeCase{"string_utf8", EncodableValue(std::string("\xc3\xbc")), "07 02 c3 bc"},
        TypeCase{"string_empty", EncodableValue(""), "07 00"},
        TypeCase{"uint8_list", EncodableValue(std::vector<uint8_t>{1, 255}), "08 02 01 ff"},
        TypeCase{"int32_list", EncodableValue(std::vector<int32_t>{1, -1}),
                 "09 02 00 00 01 00 00 00 ff ff ff ff"},
        TypeCase{"int64_list", EncodableValue(std::vector<int64_t>{1}),
                 "0a 01 00 00 00 00 00 00 01 00 00 00 00 00 00 00"},
        TypeCase{"float64_list", EncodableValue(std::vector<double>{1.0}),
                 "0b 01 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f"},
        TypeCase{"float32_list", EncodableValue(std::vector<float>{1.0f}),
                 "0e 01 00 00 00 00 80 3f"},
        TypeCase{"empty_typed_list", EncodableValue(std::vector<double>{}),
                 "0b 00 00 00 00 00 00 00"},
        TypeCase{"list", EncodableValue(EncodableList{EncodableValue(int32_t{1}), EncodableValue("a")}),
                 "0c 02 03 01 00 00 00 07 01 61"},
        TypeCase{"empty_list", EncodableValue(EncodableList{}), "0c 00"},
        TypeCase{"map", EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue()}}),
                 "0d 01 07 01 6b 00"},
        TypeCase{"map_non_string_keys",
                 EncodableValue(EncodableMap{{EncodableValue(int32_t{1}), EncodableValue(true)},
                                             {EncodableValue(false), EncodableValue(int32_t{2})}}),
                 // Ordered by alternative: bool before int32.
                 "0d 02 02 03 02 00 00 00 03 01 00 00 00 01"},
        TypeCase{"empty_map", EncodableValue(EncodableMap{}), "0d 00"}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// ---- CodecAlignment counts from the start of the whole message ----

struct AlignmentCase {
  // Each row builds its bytes through a captureless lambda.
  const char* name;
  std::vector<uint8_t> (*encode)();
  const char* bytes;
};

void PrintTo(const AlignmentCase& c, std::ostream* out) { *out << c.name; }

class CodecAlignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(CodecAlignment, PadsFromTheBufferStart) {
  // Compares the whole message, padding bytes included.
  EXPECT_EQ(Hex(GetParam().encode()), GetParam().bytes);
}

// The "m" call puts the 06 at offset 3 and pads 4..7. In the float32 row, 0e sits at 4 and its
// size at 5, so 6..7 are padded even though the list is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodecAlignment,
    ::testing::Values(
        AlignmentCase{"float64_argument",
                      [] { return EncodeCall("m", std::make_unique<EncodableValue>(2.0)); },
                      // name ends at 3, type byte at 3, padding 4..7
                      "07 01 6d 06 00 00 00 00 00 00 00 00 00 00 00 40"},
        AlignmentCase{"float64_in_success_envelope",
                      [] {
                        // Here 06 is at offset 1, so six padding bytes lead up to offset 8.
                        EncodableValue v(2.0);
                        // Dereferenced without a check: a plain double is always writable.
                        return *Codec().EncodeSuccessEnvelope(&v);
                      },
                      "00 06 00 00 00 00 00 00 00 00 00 00 00 00 00 40"},
        AlignmentCase{"float64_already_aligned",
                      [] {
                        return EncodeCall("abcd", std::make_unique<EncodableValue>(EncodableList{
                                                      EncodableValue(2.0)}));
                      },
                      // 07 04 a b c d 0c 01 | 06 at 8, pad 9..15
                      "07 04 61 62 63 64 0c 01 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40"},
        AlignmentCase{"int32_list_in_call",
                      [] {
                        // 09 at 3, count at 4, padding 5..7, and the element at 8..11.
                        return EncodeCall(
                            "m", std::make_unique<EncodableValue>(std::vector<int32_t>{5}));
                      },
                      "07 01 6d 09 01 00 00 00 05 00 00 00"},
        AlignmentCase{"float32_list_in_call",
                      [] {
                        return EncodeCall("mm",
                                          std::make_unique<EncodableValue>(std::vector<float>{}));
                      },
                      "07 02 6d 6d 0e 00 00 00"}),
    [](const ::testing::TestParamInfo<AlignmentCase>& info) {
      return std::string(info.param.name);
    });

// Decoding has to skip the same padding, counted from the call's first byte rather than from the
// value's own start.
TEST(CodecAlignment, DecodesPaddedValuesInsideCalls) {
  // 06 at 5, padding 6..7; 0b at 16 with its size at 17, padding 18..23.
  auto call = DecodeCall(Bytes("07 01 6d 0c 02 06 00 00 00 00 00 00 00 00 00 40 "
                               "0b 01 00 00 00 00 00 00 00 00 00 00 00 00 08 40"));
  ASSERT_TRUE(call);
  EXPECT_EQ(*call->arguments(), EncodableValue(EncodableList{
                                    EncodableValue(2.0), EncodableValue(std::vector<double>{3.0})}));
}

// ---- Size prefixes at their boundaries ----

struct SizeCase {
  // Length of the string, byte list or value list under test.
  size_t size;
  const char* prefix;  // the size bytes after the type byte
};

// Prints the same name the instantiation gives the test.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << "size_" << c.size; }

class CodecSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CodecSizes, StringUsesTheRightPrefixAndRoundTrips) {
  // One byte per 'x', so the encoded length is exactly 1 type byte + prefix + size.
  std::string text(GetParam().size, 'x');
  auto encoded = EncodeValue(EncodableValue(text));
  ASSERT_TRUE(encoded);
  std::vector<uint8_t> prefix = Bytes(GetParam().prefix);
  ASSERT_EQ(encoded->size(), 1 + prefix.size() + text.size());
  EXPECT_EQ((*encoded)[0], 7);
  // Only the prefix is compared; the string bytes follow it unchanged.
  EXPECT_EQ(std::vector<uint8_t>(encoded->begin() + 1, encoded->begin() + 1 + prefix.size()),
            prefix);
  auto decoded = DecodeValue(*encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::get<std::string>(*decoded), text);
}

TEST_P(CodecSizes, ByteListAndValueListRoundTrip) {
  std::vector<uint8_t> bytes(GetParam().size);
  // i * 7 wraps modulo 256, so neighbouring bytes differ and a shifted byte would not compare
  // equal.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  auto encoded = EncodeValue(EncodableValue(bytes));
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->size(), 1 + Bytes(GetParam().prefix).size() + bytes.size());
  auto decoded = DecodeValue(*encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(*decoded), bytes);

  // Each true encodes as the single byte 01, so the list's length follows the same formula as the
  // byte list's.
  EncodableList list(GetParam().size, EncodableValue(true));
  auto encoded_list = EncodeValue(EncodableValue(list));
  ASSERT_TRUE(encoded_list);
  EXPECT_EQ(encoded_list->size(), 1 + Bytes(GetParam().prefix).size() + list.size());
  auto decoded_list = DecodeValue(*encoded_list);
  ASSERT_TRUE(decoded_list);
  EXPECT_EQ(std::get<EncodableList>(*decoded_list).size(), list.size());
}

// Below 254 the size is one byte. 254 switches to fe plus two little-endian bytes, so 254 is "fe
// fe 00" and 65535 is "fe ff ff". 65536 needs ff plus four bytes.
INSTANTIATE_TEST_SUITE_P(Boundaries, CodecSizes,
                         ::testing::Values(SizeCase{0, "00"}, SizeCase{253, "fd"},
                                           SizeCase{254, "fe fe 00"}, SizeCase{65535, "fe ff ff"},
                                           SizeCase{65536, "ff 00 00 01 00"}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return "size_" + std::to_string(info.param.size);
                         });

// ---- Round trips of composite values ----

TEST(CodecRoundTrip, NestedValueOfEveryTypeSurvivesAsMethodArguments) {
  // Mixes every plain type, each integer type's extreme value and an int32 key among string keys,
  // all inside one map.
  EncodableMap inner{
      {EncodableValue("null"), EncodableValue()},
      {EncodableValue("bools"), EncodableValue(EncodableList{EncodableValue(true), EncodableValue(false)})},
      {EncodableValue("i32"), EncodableValue(std::numeric_limits<int32_t>::min())},
      {EncodableValue("i64"), EncodableValue(std::numeric_limits<int64_t>::min())},
      {EncodableValue("f64"), EncodableValue(-0.1)},
      {EncodableValue("nan_free_inf"), EncodableValue(std::numeric_limits<double>::infinity())},
      {EncodableValue("bytes"), EncodableValue(std::vector<uint8_t>{0, 1, 2})},
      {EncodableValue("i32s"), EncodableValue(std::vector<int32_t>{-5, 5})},
      {EncodableValue("i64s"), EncodableValue(std::vector<int64_t>{int64_t{1} << 62})},
      {EncodableValue("f64s"), EncodableValue(std::vector<double>{0.5, -2.25})},
      {EncodableValue("f32s"), EncodableValue(std::vector<float>{0.25f})},
      {EncodableValue(int32_t{3}), EncodableValue("int key")},
  };
  // The map is wrapped in a list with a string and an empty map, so nesting and padding both sit
  // inside call arguments.
  EncodableValue value(EncodableList{EncodableValue(inner), EncodableValue("tail"),
                                     EncodableValue(EncodableMap{})});
  auto call = DecodeCall(EncodeCall("x", std::make_unique<EncodableValue>(value)));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method_name(), "x");
  EXPECT_EQ(*call->arguments(), value);
}

TEST(CodecRoundTrip, EmptyMethodNameIsStillAString) {
  // "" encodes as 07 00 and still has to decode as a name rather than as a missing one.
  auto call = DecodeCall(EncodeCall("", nullptr));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method_name(), "");
}

// ---- Ordering ----

TEST(EncodableValueOrder, ComparesAlternativeFirstThenValue) {
  // The alternative decides first, in the order null, bool, int32, int64, double, string, then the
  // lists, list and map. So int32 100 sorts before int64 -100, and 1e300 before "".
  EXPECT_LT(EncodableValue(), EncodableValue(false));
  EXPECT_LT(EncodableValue(true), EncodableValue(int32_t{-100}));
  EXPECT_LT(EncodableValue(int32_t{100}), EncodableValue(int64_t{-100}));
  EXPECT_LT(EncodableValue(int64_t{100}), EncodableValue(-1.0));
  EXPECT_LT(EncodableValue(1e300), EncodableValue(""));
  EXPECT_LT(EncodableValue("a"), EncodableValue("b"));
  EXPECT_LT(EncodableValue(int32_t{1}), EncodableValue(int32_t{2}));
  EXPECT_LT(EncodableValue(EncodableList{}), EncodableValue(EncodableMap{}));
  // Equal numbers in different alternatives are different values, and different map keys.
  EXPECT_NE(EncodableValue(int32_t{1}), EncodableValue(int64_t{1}));
  // The int32 key sorts ahead of both strings, so iteration starts at 9 and then "a".
  EncodableMap map{{EncodableValue("b"), EncodableValue(1)},
                   {EncodableValue("a"), EncodableValue(2)},
                   {EncodableValue(int32_t{9}), EncodableValue(3)}};
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.begin()->first, EncodableValue(int32_t{9}));
  EXPECT_EQ(std::next(map.begin())->first, EncodableValue("a"));
}

// The one-pass ordering keeps std::variant's order, so that maps iterate as
// they always did: every pair of a table of values, nested ones and NaN
// among them, compares as the variant compares it.
TEST(EncodableValueOrder, IsTheOrderOfTheVariant) {
  // NaN is not less than anything, including itself, so the order must not assume it is a strict
  // weak ordering.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<EncodableValue> values = {
      EncodableValue(),
      EncodableValue(false),
      EncodableValue(true),
      EncodableValue(int32_t{-1}),
      EncodableValue(int32_t{7}),
      EncodableValue(int64_t{7}),
      EncodableValue(-0.0),
      EncodableValue(0.0),
      EncodableValue(nan),
      EncodableValue(""),
      EncodableValue("a"),
      EncodableValue("ab"),
      EncodableValue("b"),
      EncodableValue(std::vector<uint8_t>{1, 2}),
      EncodableValue(std::vector<uint8_t>{1, 2, 0}),
      EncodableValue(std::vector<int32_t>{3}),
      EncodableValue(std::vector<int64_t>{}),
      EncodableValue(std::vector<double>{nan, 1.0}),
      EncodableValue(std::vector<double>{nan, 2.0}),
      EncodableValue(std::vector<float>{0.5f}),
      EncodableValue(EncodableList{}),
      EncodableValue(EncodableList{EncodableValue("a")}),
      EncodableValue(EncodableList{EncodableValue("a"), EncodableValue()}),
      EncodableValue(EncodableList{EncodableValue(int32_t{1})}),
      EncodableValue(EncodableMap{}),
      EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(1)}}),
      EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(2)}}),
      EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(1)},
                                  {EncodableValue("l"), EncodableValue()}}),
      EncodableValue(EncodableMap{{EncodableValue(EncodableList{EncodableValue(nan)}),
                                   EncodableValue()}}),
  };
  using Variant = EncodableValue::super;
  // All 29 values against each other and themselves, 841 pairs. On the variant side, -0.0 < 0.0 is
  // false, as is any comparison with NaN, and EncodableValue must agree.
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = 0; j < values.size(); ++j) {
      const Variant& a = values[i];
      const Variant& b = values[j];
      // Comparing as Variant uses std::variant's operator<; each failure names the pair by index.
      EXPECT_EQ(values[i] < values[j], a < b) << i << " < " << j;
    }
  }
}

// A const char* could convert to bool, so both construction and assignment must land on the string
// alternative.
TEST(EncodableValueOrder, StringLiteralIsAStringNotABool) {
  EncodableValue value("text");
  EXPECT_TRUE(std::holds_alternative<std::string>(value));
  value = "other";
  EXPECT_EQ(std::get<std::string>(value), "other");
}

// ---- Values the default serializer cannot write ----

TEST(CodecUnwritable, CustomValueFailsTheWholeEncoding) {
  // Wraps a std::string, which the standard serializer has no type byte for.
  EncodableValue custom(CustomEncodableValue(std::string("opaque")));
  EXPECT_FALSE(EncodeValue(custom));
  EXPECT_FALSE(Codec().EncodeSuccessEnvelope(&custom));
  MethodCall<EncodableValue> call(
      "m", std::make_unique<EncodableValue>(EncodableList{EncodableValue(1), custom}));
  EXPECT_FALSE(Codec().EncodeMethodCall(call));
}

// Depth 0 is null; each step wraps the previous value in a one-element list.
EncodableValue Nested(int depth) {
  EncodableValue value;
  for (int i = 0; i < depth; ++i) value = EncodableValue(EncodableList{value});
  return value;
}

// Byte image of Nested(depth): "0c 01" per level and then 00 for the null at the bottom.
std::vector<uint8_t> NestedBytes(int depth) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < depth; ++i) {
    bytes.push_back(0x0c);
    bytes.push_back(0x01);
  }
  bytes.push_back(0x00);
  return bytes;
}

TEST(CodecNesting, AtTheLimitBothWaysAndRefusedBeyond) {
  // The same limit applies to writing and to reading.
  const int limit = StandardCodecSerializer::kMaxNestingDepth;
  auto encoded = EncodeValue(Nested(limit));
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, NestedBytes(limit));
  EXPECT_TRUE(DecodeValue(NestedBytes(limit)));
  // One level over the limit is refused on both sides.
  EXPECT_FALSE(EncodeValue(Nested(limit + 1)));
  EXPECT_FALSE(DecodeValue(NestedBytes(limit + 1)));
}

// Two equal map keys that are maps nested 60 deep: an ordering that asks
// a < b and then b < a at every level takes 4^60 steps to tell they are
// equal, and the call would never be decoded.
TEST(CodecNesting, EqualDeeplyNestedMapKeysDecode) {
  // Each level is a one-entry map whose key is the level below, starting from the string "leaf".
  EncodableValue key("leaf");
  for (int i = 0; i < 60; ++i) key = EncodableValue(EncodableMap{{key, EncodableValue()}});
  auto name = EncodeValue(EncodableValue("uploadFile"));
  auto key_bytes = EncodeValue(key);
  ASSERT_TRUE(name && key_bytes);
  // {key: true, key: false}: the later entry wins, as for any repeated key.
  std::vector<uint8_t> bytes = Concat(*name, Bytes("0d 02"));
  // The first copy of the key maps to 01 true, the second to 02 false.
  bytes = Concat(Concat(bytes, *key_bytes), Bytes("01"));
  bytes = Concat(Concat(bytes, *key_bytes), Bytes("02"));
  auto call = DecodeCall(bytes);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method_name(), "uploadFile");
  // The two equal keys collapse into one entry holding false.
  EXPECT_EQ(*call->arguments(), EncodableValue(EncodableMap{{key, EncodableValue(false)}}));
}

// ---- Malformed input: a decode failure, never a read past the buffer ----

struct MalformedCase {
  const char* name;
  // Raw input, used as is; no name is added unless the row builds one in.
  std::vector<uint8_t> bytes;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class CodecMalformedCall : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformedCall, IsADecodeFailure) {
  // Captures std::cerr for the test's length, so any message the decoder prints is kept out of the
  // test output.
  CerrCapture capture;
  EXPECT_FALSE(DecodeCall(GetParam().bytes));
}

const std::vector<uint8_t> kName = Bytes("07 01 6d");  // "m", 3 bytes

// Cut rows stop inside a value or its padding, so float64_value_cut has 5 of 8 bytes. Huge sizes
// far exceed the input: "fe ff ff" asks for 65535 map entries, and int64 count 0x20000000 times 8
// bytes is 2^32. The type rows use bytes that no encoding test produces.
INSTANTIATE_TEST_SUITE_P(
    Table, CodecMalformedCall,
    ::testing::Values(
        MalformedCase{"empty", {}},
        MalformedCase{"name_type_only", Bytes("07")},
        MalformedCase{"name_shorter_than_its_size", Bytes("07 05 61 62")},
        MalformedCase{"name_size_prefix_254_cut", Bytes("07 fe 01")},
        MalformedCase{"name_size_prefix_255_cut", Bytes("07 ff 01 00")},
        MalformedCase{"name_size_4g", Bytes("07 ff ff ff ff ff 61")},
        MalformedCase{"int32_cut", Concat(kName, Bytes("03 01 02"))},
        MalformedCase{"int64_cut", Concat(kName, Bytes("04 01 02 03 04 05 06 07"))},
        MalformedCase{"float64_padding_cut", Concat(kName, Bytes("06 00 00"))},
        MalformedCase{"float64_value_cut", Concat(kName, Bytes("06 00 00 00 00 00 00 00 00 f0"))},
        MalformedCase{"string_longer_than_buffer", Concat(kName, Bytes("07 fe 00 01 61"))},
        MalformedCase{"bytes_size_4g", Concat(kName, Bytes("08 ff ff ff ff ff 00"))},
        MalformedCase{"int32_list_elements_cut", Concat(kName, Bytes("09 02 00 00 01 00 00 00"))},
        MalformedCase{"int64_list_size_overflows",
                      Concat(kName, Bytes("0a ff 00 00 00 20 00 00 00 00 00 00 00 00"))},
        MalformedCase{"float64_list_padding_cut", Concat(kName, Bytes("0b 01 00"))},
        MalformedCase{"float32_list_huge", Concat(kName, Bytes("0e ff ff ff ff 3f"))},
        MalformedCase{"list_size_huge", Concat(kName, Bytes("0c ff ff ff ff 7f 00"))},
        MalformedCase{"list_element_missing", Concat(kName, Bytes("0c 02 00"))},
        MalformedCase{"list_element_cut", Concat(kName, Bytes("0c 01 03 00"))},
        MalformedCase{"map_size_huge", Concat(kName, Bytes("0d fe ff ff 00 00"))},
        MalformedCase{"map_value_missing", Concat(kName, Bytes("0d 01 07 01 6b"))},
        MalformedCase{"map_key_cut", Concat(kName, Bytes("0d 01 07 09 6b 00"))},
        MalformedCase{"type_5", Concat(kName, Bytes("05 02 31 32"))},
        MalformedCase{"type_15", Concat(kName, Bytes("0f"))},
        MalformedCase{"type_127", Concat(kName, Bytes("7f"))},
        MalformedCase{"type_255", Concat(kName, Bytes("ff"))},
        MalformedCase{"unknown_type_as_name", Bytes("20 01 6d")},
        MalformedCase{"unknown_type_nested_in_map", Concat(kName, Bytes("0d 01 07 01 6b 10"))},
        MalformedCase{"nesting_too_deep",
                      Concat(kName, NestedBytes(StandardCodecSerializer::kMaxNestingDepth + 1))},
        MalformedCase{"nesting_very_deep", Concat(kName, NestedBytes(100000))},
        MalformedCase{"trailing_bytes", Concat(kName, Bytes("00 00"))},
        MalformedCase{"name_not_a_string", Bytes("03 01 00 00 00 00")},
        MalformedCase{"name_null", Bytes("00 00")}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
      return std::string(info.param.name);
    });

TEST(CodecMalformedCall, NonStringNameIsReportedOnStderr) {
  CerrCapture capture;
  EXPECT_FALSE(DecodeCall(Bytes("03 01 00 00 00 00")));
  // The exact text appears once the name was read in full as another type, here int32 1.
  EXPECT_EQ(capture.text(), "Invalid method call; method name is not a string.\n");
}

TEST(CodecMalformedCall, TruncatedNameIsNotReportedAsANonStringName) {
  CerrCapture capture;
  EXPECT_FALSE(DecodeCall(Bytes("07 05 61")));
  // A name cut short fails before its type can be judged, so nothing is printed.
  EXPECT_EQ(capture.text(), "");
}

TEST(CodecMalformedCall, EveryTruncationOfAValidCallFails) {
  // A map mixing a double list with an int64 and a double, so the cuts land in padding, sizes and
  // values.
  std::vector<uint8_t> full = EncodeCall(
      "uploadFile",
      std::make_unique<EncodableValue>(EncodableMap{
          {EncodableValue("a"), EncodableValue(std::vector<double>{1.0, 2.0})},
          {EncodableValue("b"), EncodableValue(EncodableList{EncodableValue(int64_t{5}),
                                                             EncodableValue(0.5)})}}));
  ASSERT_TRUE(DecodeCall(full));
  // Cuts inside the name fail outright; cuts after it lose some of the arguments.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    if (cut == 12) continue;  // exactly the name: a valid call without arguments
    // Each prefix is strictly shorter than the full message, so every cut loses something.
    std::vector<uint8_t> prefix(full.begin(), full.begin() + cut);
    EXPECT_FALSE(DecodeCall(prefix)) << "cut at " << cut;
  }
}

// ---- Reply envelopes ----

struct EnvelopeCase {
  const char* name;
  const char* bytes;
  const char* outcome;
};

void PrintTo(const EnvelopeCase& c, std::ostream* out) { *out << c.name; }

class CodecResponseEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(CodecResponseEnvelope, IsHandedToTheResultOrRefused) {
  // Starts with an empty outcome, the value expected for a refused envelope.
  RecordingResult result;
  std::vector<uint8_t> bytes = Bytes(GetParam().bytes);
  // The envelope is read through GuardedBytes, like calls.
  GuardedBytes guarded(bytes);
  bool ok = Codec().DecodeAndProcessResponseEnvelope(guarded.data(), guarded.size(), &result);
  // Decoding returns true exactly when a hook ran. An empty reply is accepted and taken as not
  // implemented.
  EXPECT_EQ(ok, std::string(GetParam().outcome) != "");
  EXPECT_EQ(result.outcome, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodecResponseEnvelope,
    ::testing::Values(EnvelopeCase{"empty_is_not_implemented", "", "not implemented"},
                      EnvelopeCase{"success_true", "00 01", "success"},
                      EnvelopeCase{"success_null", "00 00", "success"},
                      EnvelopeCase{"error_full", "01 07 01 63 07 01 6d 03 01 00 00 00", "error"},
                      EnvelopeCase{"error_null_message", "01 07 01 63 00 00", "error"},
                      EnvelopeCase{"unknown_envelope", "02 00", ""},
                      EnvelopeCase{"success_without_value", "00", ""},
                      EnvelopeCase{"success_value_cut", "00 03 01", ""},
                      EnvelopeCase{"success_trailing", "00 01 01", ""},
                      EnvelopeCase{"error_code_not_string", "01 03 01 00 00 00 00 00", ""},
                      EnvelopeCase{"error_message_not_string", "01 07 01 63 01 00", ""},
                      EnvelopeCase{"error_details_missing", "01 07 01 63 00", ""}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) {
      return std::string(info.param.name);
    });

// These envelopes are read straight from a vector, and the test checks what the hooks received,
// not just which one ran.
TEST(CodecResponseEnvelopeContent, SuccessValueAndErrorFieldsArrive) {
  RecordingResult success;
  // Success marker 00 followed by the string "ok".
  auto bytes = Bytes("00 07 02 6f 6b");
  ASSERT_TRUE(Codec().DecodeAndProcessResponseEnvelope(bytes.data(), bytes.size(), &success));
  ASSERT_TRUE(success.value);
  EXPECT_EQ(*success.value, EncodableValue("ok"));

  RecordingResult error;
  EncodableValue details(int32_t{1});
  // Round-trips an error with int32 details through encode and decode.
  auto envelope = Codec().EncodeErrorEnvelope("code", "message", &details);
  ASSERT_TRUE(envelope);
  ASSERT_TRUE(
      Codec().DecodeAndProcessResponseEnvelope(envelope->data(), envelope->size(), &error));
  EXPECT_EQ(error.code, "code");
  EXPECT_EQ(error.message, "message");
  ASSERT_TRUE(error.details);
  EXPECT_EQ(*error.details, details);
}

// The later calls are ignored, and a message containing "more than once" goes to stderr.
TEST(MethodResultOnce, OnlyTheFirstAnswerCounts) {
  CerrCapture capture;
  RecordingResult result;
  result.Success(EncodableValue(true));
  result.Error("late");
  result.NotImplemented();
  // Success with no value also comes too late, so value keeps true.
  result.Success();
  EXPECT_EQ(result.outcome, "success");
  EXPECT_EQ(*result.value, EncodableValue(true));
  EXPECT_NE(capture.text().find("more than once"), std::string::npos);
}

TEST(StandardMethodCodecInstance, IsSharedPerSerializer) {
  // Two calls return one object, so codecs are not rebuilt per use.
  EXPECT_EQ(&StandardMethodCodec::GetInstance(), &StandardMethodCodec::GetInstance());
  // A null serializer and the standard serializer give the same shared codec.
  EXPECT_EQ(&StandardMethodCodec::GetInstance(nullptr),
            &StandardMethodCodec::GetInstance(&StandardCodecSerializer::GetInstance()));
}

}  // namespace

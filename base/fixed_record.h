// Fixed-length binary records as the door's files and the BBS's files keep them: little-endian
// two's-complement integers, IEEE 754 binary64 numbers (little-endian), text of a fixed width
// padded on the right with blanks, and raw bytes. A layout is a table of typed fields with their
// offsets; a reader or writer works on the bytes of one record and never interprets the rest.
//
//   constexpr TextField kName{2, 30};
//   constexpr DoubleField kScore{32};
//   constexpr Int16Field kPlays{40};
//   static_assert(kPlays.end() <= kRecordSize);
//
//   std::string bytes(kRecordSize, '\0');
//   RecordWriter out(bytes);
//   out.Put(kName, "SMITH");  // "SMITH" and 25 blanks; a longer text is cut to 30
//   out.Put(kPlays, 3);
//
//   RecordReader in(bytes);
//   std::string name = TrimTrailingBlanks(in.Get(kName));  // "SMITH"
//   std::int16_t plays = in.Get(kPlays);                   // 3
//
// The byte order is fixed, whatever the host's. A field that reaches past the record's end is a
// mistake in a layout, not in a file, and throws std::out_of_range.
//
// A record's layout can also be one table that packs and unpacks alike: each field bound to the
// member that holds it, the text fields that lose their padding on unpacking marked Trimmed, a
// run of equal text fields bound to an array, a field held in another form Coded with the two
// conversions.
//
//   constexpr auto kLayout = std::tuple{Trimmed(&Entry::Name, kName), Bound(&Entry::Score, kScore),
//                                       Bound(&Entry::Plays, kPlays)};
//   PutFields(out, entry, kLayout);
//   GetFields(in, entry, kLayout);
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

namespace gramble {

struct Int16Field {
  std::size_t offset;
  static constexpr std::size_t width = 2;
  constexpr std::size_t end() const { return offset + width; }
};

struct Int32Field {
  std::size_t offset;
  static constexpr std::size_t width = 4;
  constexpr std::size_t end() const { return offset + width; }
};

struct DoubleField {
  std::size_t offset;
  static constexpr std::size_t width = 8;
  constexpr std::size_t end() const { return offset + width; }
};

// 8-bit characters, padded on the right with blanks.
struct TextField {
  std::size_t offset;
  std::size_t width;
  constexpr std::size_t end() const { return offset + width; }
};

// Bytes never interpreted, kept as read.
struct BytesField {
  std::size_t offset;
  std::size_t width;
  constexpr std::size_t end() const { return offset + width; }
};

// The text without its padding; other trailing bytes (NULs, control characters) stay.
inline std::string_view TrimTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

namespace fixed_record_internal {

inline void CheckRange(std::size_t size, std::size_t offset, std::size_t width) {
  if (offset > size || width > size - offset) {
    throw std::out_of_range("record field past the end of the record");
  }
}

}  // namespace fixed_record_internal

class RecordReader {
 public:
  explicit RecordReader(std::string_view record) : record_(record) {}

  std::int16_t Get(Int16Field field) const {
    return static_cast<std::int16_t>(Unsigned(field.offset, field.width));
  }
  std::int32_t Get(Int32Field field) const {
    return static_cast<std::int32_t>(Unsigned(field.offset, field.width));
  }
  double Get(DoubleField field) const {
    return std::bit_cast<double>(Unsigned(field.offset, field.width));
  }
  // The full width, padding included.
  std::string Get(TextField field) const { return std::string(Bytes(field.offset, field.width)); }
  std::string Get(BytesField field) const { return std::string(Bytes(field.offset, field.width)); }

 private:
  std::string_view Bytes(std::size_t offset, std::size_t width) const {
    fixed_record_internal::CheckRange(record_.size(), offset, width);
    return record_.substr(offset, width);
  }
  std::uint64_t Unsigned(std::size_t offset, std::size_t width) const {
    const std::string_view bytes = Bytes(offset, width);
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
      value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
  }

  std::string_view record_;
};

// Writes fields in place; the record's size is the caller's (a record, or a block of them).
class RecordWriter {
 public:
  explicit RecordWriter(std::span<char> record) : record_(record) {}

  void Put(Int16Field field, std::int16_t value) {
    PutUnsigned(field.offset, field.width, static_cast<std::uint16_t>(value));
  }
  void Put(Int32Field field, std::int32_t value) {
    PutUnsigned(field.offset, field.width, static_cast<std::uint32_t>(value));
  }
  void Put(DoubleField field, double value) {
    PutUnsigned(field.offset, field.width, std::bit_cast<std::uint64_t>(value));
  }
  // Cut to the width, or padded with blanks to it.
  void Put(TextField field, std::string_view text) { PutPadded(field, text, ' '); }
  // Cut to the width, or padded with zero bytes to it.
  void Put(BytesField field, std::string_view bytes) {
    PutPadded(TextField{field.offset, field.width}, bytes, '\0');
  }

 private:
  void PutUnsigned(std::size_t offset, std::size_t width, std::uint64_t value) {
    fixed_record_internal::CheckRange(record_.size(), offset, width);
    for (std::size_t i = 0; i < width; ++i) {
      record_[offset + i] = static_cast<char>(value & 0xFF);
      value >>= 8;
    }
  }
  void PutPadded(TextField field, std::string_view text, char pad) {
    fixed_record_internal::CheckRange(record_.size(), field.offset, field.width);
    const std::size_t copied = text.size() < field.width ? text.size() : field.width;
    text.copy(record_.data() + field.offset, copied);
    for (std::size_t i = copied; i < field.width; ++i) record_[field.offset + i] = pad;
  }

  std::span<char> record_;
};

// One field of a record and the member of Record that holds it; trim: the text's padding is
// dropped on unpacking.
template <class Record, class Member, class Field, bool trim>
struct FieldBinding {
  Member Record::*member;
  Field field;
};

template <class Record, class Member, class Field>
constexpr FieldBinding<Record, Member, Field, false> Bound(Member Record::*member, Field field) {
  return {member, field};
}

template <class Record>
constexpr FieldBinding<Record, std::string, TextField, true> Trimmed(std::string Record::*member,
                                                                     TextField field) {
  return {member, field};
}

// A field whose member holds it in another form: decode turns what the field holds into the
// member's value, encode the member's value into what the field is given.
template <class Record, class Member, class Field, class Decode, class Encode>
struct CodedBinding {
  Member Record::*member;
  Field field;
  Decode decode;
  Encode encode;
};

template <class Record, class Member, class Field, class Decode, class Encode>
constexpr CodedBinding<Record, Member, Field, Decode, Encode> Coded(Member Record::*member,
                                                                    Field field, Decode decode,
                                                                    Encode encode) {
  return {member, field, decode, encode};
}

// n texts of first's width side by side from first's offset, held in an array member (the lines
// of a block of text), kept at their width.
template <class Record, std::size_t n>
struct RunBinding {
  std::array<std::string, n> Record::*member;
  TextField first;
  constexpr TextField At(std::size_t i) const {
    return {first.offset + i * first.width, first.width};
  }
};

template <class Record, std::size_t n>
constexpr RunBinding<Record, n> BoundRun(std::array<std::string, n> Record::*member,
                                         TextField first) {
  return {member, first};
}

namespace fixed_record_internal {

template <class Record, class Member, class Field, bool trim>
void PutBound(RecordWriter& out, const Record& record,
              const FieldBinding<Record, Member, Field, trim>& b) {
  out.Put(b.field, record.*b.member);
}

template <class Record, class Member, class Field, class Decode, class Encode>
void PutBound(RecordWriter& out, const Record& record,
              const CodedBinding<Record, Member, Field, Decode, Encode>& b) {
  out.Put(b.field, b.encode(record.*b.member));
}

template <class Record, std::size_t n>
void PutBound(RecordWriter& out, const Record& record, const RunBinding<Record, n>& b) {
  for (std::size_t i = 0; i < n; ++i) out.Put(b.At(i), (record.*b.member)[i]);
}

template <class Record, class Member, class Field, bool trim>
void GetBound(const RecordReader& in, Record& record,
              const FieldBinding<Record, Member, Field, trim>& b) {
  if constexpr (trim) {
    record.*b.member = std::string(TrimTrailingBlanks(in.Get(b.field)));
  } else {
    record.*b.member = in.Get(b.field);
  }
}

template <class Record, class Member, class Field, class Decode, class Encode>
void GetBound(const RecordReader& in, Record& record,
              const CodedBinding<Record, Member, Field, Decode, Encode>& b) {
  record.*b.member = b.decode(in.Get(b.field));
}

template <class Record, std::size_t n>
void GetBound(const RecordReader& in, Record& record, const RunBinding<Record, n>& b) {
  for (std::size_t i = 0; i < n; ++i) (record.*b.member)[i] = in.Get(b.At(i));
}

}  // namespace fixed_record_internal

// Every bound member into its field, in the table's order.
template <class Record, class... Bindings>
void PutFields(RecordWriter& out, const Record& record, const std::tuple<Bindings...>& layout) {
  std::apply([&](const auto&... b) { (fixed_record_internal::PutBound(out, record, b), ...); },
             layout);
}

// Every bound field into its member.
template <class Record, class... Bindings>
void GetFields(const RecordReader& in, Record& record, const std::tuple<Bindings...>& layout) {
  std::apply([&](const auto&... b) { (fixed_record_internal::GetBound(in, record, b), ...); },
             layout);
}

}  // namespace gramble

// Builds the bytes of a table file from its layout, for fixtures made in the test itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct FieldBytes {
  std::string name;  // written as given, up to 11 bytes
  char type;
  int width;
  int decimals = 0;
  uint8_t flags = 0;  // byte 18 (Visual FoxPro: 0x01 system field, 0x02 may hold null)
};

struct TableBytes {
  uint8_t version = 0x03;
  uint8_t languageDriver = 0x57;
  uint8_t productionIndex = 0;
  int year = 2024, month = 5, day = 17;
  std::vector<FieldBytes> fields;
  std::vector<std::string> records;  // each: deletion flag then the field bytes
  // Overrides of what is computed; -1: computed.
  int64_t recordCount = -1;
  int headerSize = -1;
  int recordSize = -1;
  bool terminator = true;
  bool endOfFile = true;
  int trailer = 0;  // zero bytes after the terminator inside the header (Visual FoxPro: 263)

  int ComputedHeaderSize() const { return 32 + 32 * static_cast<int>(fields.size()) + 1 + trailer; }
  int ComputedRecordSize() const {
    int size = 1;
    for (const auto& f : fields) size += f.width;
    return size;
  }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> b(32, 0);
    b[0] = version;
    b[1] = static_cast<uint8_t>(year - 1900);
    b[2] = static_cast<uint8_t>(month);
    b[3] = static_cast<uint8_t>(day);
    const uint32_t count = recordCount >= 0 ? static_cast<uint32_t>(recordCount)
                                            : static_cast<uint32_t>(records.size());
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    const int hs = headerSize >= 0 ? headerSize : ComputedHeaderSize();
    const int rs = recordSize >= 0 ? recordSize : ComputedRecordSize();
    b[8] = static_cast<uint8_t>(hs);
    b[9] = static_cast<uint8_t>(hs >> 8);
    b[10] = static_cast<uint8_t>(rs);
    b[11] = static_cast<uint8_t>(rs >> 8);
    b[28] = productionIndex;
    b[29] = languageDriver;
    for (const auto& f : fields) {
      std::vector<uint8_t> d(32, 0);
      for (size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = static_cast<uint8_t>(f.name[i]);
      d[11] = static_cast<uint8_t>(f.type);
      d[16] = static_cast<uint8_t>(f.width & 0xFF);
      d[17] = static_cast<uint8_t>(f.type == 'C' ? f.width >> 8 : f.decimals);
      d[18] = f.flags;
      b.insert(b.end(), d.begin(), d.end());
    }
    if (terminator) b.push_back(0x0D);
    b.insert(b.end(), static_cast<size_t>(trailer), uint8_t{0});
    for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
    if (endOfFile) b.push_back(0x1A);
    return b;
  }
};

// The exam table's first fields as a small dBase IV fixture: three records, the second one
// marked deleted.
inline TableBytes SmallExamTable() {
  TableBytes t;
  t.version = 0x03;
  t.languageDriver = 0x57;
  t.fields = {{"NOM", 'C', 10},
              {"NAISSANCE", 'D', 8},
              {"TAILLE", 'N', 3},
              {"ACTUEL", 'N', 6, 2},
              {"ACTIF", 'L', 1}};
  t.records = {
      " DUPONT    19700115175 72.50T", "*MARTIN    19851130162 58.00F",
      std::string(" LEGRAND   ") + std::string(8, ' ') + "180" + std::string(6, ' ') + "?"};
  return t;
}

}  // namespace testing_support

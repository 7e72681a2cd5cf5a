// Tag descriptors of the multiple-index file header: accessors over the header buffer.
//
// Level 4 (TMdx4Tag), 32 bytes:            Level 7 (TMdx7Tag), 48 bytes:
//
//   OFFSET SIZE DESCRIPTION                  OFFSET SIZE DESCRIPTION
//   0      4    block of the tag header      0      4    block of the tag header
//   4      11   name, NUL-terminated (<= 10) 4      33   name, NUL-terminated (<= 32)
//   15     1    key format (0x10; 0x00 for   37     1    key format
//               a tag made with ixExpression)
//   16     3    tag link bytes 1 to 3        38     3    tag link bytes 1 to 3
//   19     1    constant 2                   41     1    constant
//   20     1    key type letter "C" or "N"   42     1    key type letter
//   21     11   reserved                     43     5    reserved
#pragma once

#include <cstdint>
#include <string>

namespace dbf {

class TIndexTag {
 public:
  virtual ~TIndexTag() = default;
  // The descriptor this accessor reads and writes: `size` bytes at `data`.
  void SetTag(uint8_t* data) { data_ = data; }
  uint8_t* Tag() const { return data_; }

  // ---- Virtual operations, in slot order ----
  virtual int32_t HeaderBlock() const;
  virtual std::string Name() const;
  virtual uint8_t KeyFormat() const;
  virtual uint8_t LinkByte1() const;
  virtual uint8_t LinkByte2() const;
  virtual uint8_t LinkByte3() const;
  virtual uint8_t ConstantByte() const;
  virtual uint8_t KeyType() const;
  virtual void SetHeaderBlock(int32_t block);
  virtual void SetName(const std::string& name);
  virtual void SetKeyFormat(uint8_t v);
  virtual void SetLinkByte1(uint8_t v);
  virtual void SetLinkByte2(uint8_t v);
  virtual void SetLinkByte3(uint8_t v);
  virtual void SetConstantByte(uint8_t v);
  virtual void SetKeyType(uint8_t v);

  virtual int DescriptorLength() const = 0;
  virtual int NameLength() const = 0;  // characters a name may have

 protected:
  virtual int FlagsOffset() const = 0;  // offset of the key format byte
  uint8_t* data_ = nullptr;
};

class TMdx4Tag : public TIndexTag {
 public:
  int DescriptorLength() const override { return 32; }
  int NameLength() const override { return 10; }

 protected:
  int FlagsOffset() const override { return 15; }
};

class TMdx7Tag : public TIndexTag {
 public:
  int DescriptorLength() const override { return 48; }
  int NameLength() const override { return 32; }

 protected:
  int FlagsOffset() const override { return 37; }
};

}  // namespace dbf

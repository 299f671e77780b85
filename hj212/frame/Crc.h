// The HJ 212-2017 CRC of a data segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace HJ {

// The CRC as a number, over len bytes (any bytes, unsigned).
std::uint16_t crc16(const unsigned char* data, std::size_t len);

// The CRC as four upper-case hexadecimal digits.
std::string do_crc_check(const std::string& data);

}  // namespace HJ

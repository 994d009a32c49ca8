/*
 * Reads a file in binary mode through stream iterators and pairs up its bytes into samples, so a
 * file that cannot be opened gives no samples either.
 */
#include "support/read_file.h"

#include <fstream>
#include <iterator>

namespace bbsad {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> read_raw_samples(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Unsigned first, or a byte from 80h up would sign-extend into the other half: FE FF
        // becomes FFFEh, which is -2.
        const auto low = uint8_t(bytes[2 * i]);
        const auto high = uint8_t(bytes[2 * i + 1]);
        samples[i] = int16_t(uint16_t(low | high << 8));
    }
    return samples;
}

}  // namespace bbsad

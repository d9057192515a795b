#pragma once
// The download window's progress texts and figures, window-free.
#include <cstdint>
#include <optional>
#include <string>

namespace downloader {

// "512 Bytes", "2.00 KB", "3.00 MB" (from 1024 bytes on KB, from 1048576 on MB; MB grouped as
// "1,234.56 MB"), the separators the user's locale's ("2,86 MB" on a Russian Windows).
std::string ByteConversion(double numberOfBytes);
// "HH:MM:SS" of whole seconds; hours go past 23 rather than wrap.
std::string ConvertTime(double seconds);

// The rate and remaining-time figures of the 2.5-second tick, over the time that really passed.
struct RateTick {
    double bytesPerSecond = 0;
    bool hasEstimate = false;
    double remainingSeconds = 0;
};
RateTick ComputeRate(std::uint64_t received, std::uint64_t previous, double seconds, std::uint64_t total);
// The share of `total` received (0..100); none while there is no size to measure against (an
// answer of unknown size, or no answer yet).
std::optional<int> Percent(std::uint64_t received, std::uint64_t total);

}  // namespace downloader

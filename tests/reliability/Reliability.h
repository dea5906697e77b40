// SPDX-License-Identifier: MIT
// Shared by the reliability suites: the run length (a short run for CI, a long one for manual
// runs), seeded randomness, resident memory, a scratch directory and a way to keep the expected
// complaints of the code under test off the test's output.
//
// Environment:
//   SWISHY_LONG=1       the long mode of every suite (millions of fuzz cases, a simulated hour
//                       of play, ...); anything else or unset is the CI mode
//   SWISHY_SEED=N       another seed than the fixed one (a failure prints the seed in use)
//   SWISHY_CASES=N      an explicit number of cases (fuzz suites) or frames (soak), overriding
//                       both modes
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace swishy::reliability {

inline bool longMode() {
    const char* v = std::getenv("SWISHY_LONG");
    return v && *v && std::string(v) != "0";
}

inline std::uint64_t seedOr(std::uint64_t fixed) {
    if (const char* v = std::getenv("SWISHY_SEED"); v && *v) return std::strtoull(v, nullptr, 0);
    return fixed;
}

// The number of cases: SWISHY_CASES when set, else the long or the CI figure.
inline long long caseCount(long long ci, long long longRun) {
    if (const char* v = std::getenv("SWISHY_CASES"); v && *v) return std::strtoll(v, nullptr, 0);
    return longMode() ? longRun : ci;
}

// A seeded generator with the few draws the suites need.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : g_(seed) {}

    // Uniform in [lo, hi], both included.
    long long between(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(g_); }
    int index(std::size_t n) { return static_cast<int>(between(0, static_cast<long long>(n) - 1)); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g_); }
    bool chance(double p) { return real(0, 1) < p; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(between(0, 255)); }
    std::uint64_t bits() { return g_(); }
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[index(v.size())]; }

private:
    std::mt19937_64 g_;
};

// AddressSanitizer keeps freed memory in quarantine, so resident memory grows under it whatever
// the program does: memory checks are off in such builds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentMemoryMeaningful = false;
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif

// Resident set size of this process in bytes, from /proc/self/statm.
inline long long residentBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[128] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return -1;
    long long size = 0, resident = 0;
    if (std::sscanf(buf, "%lld %lld", &size, &resident) != 2) return -1;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDir {
public:
    // In memory (/dev/shm) when `inMemory` and that is writable: the settings store syncs every
    // save to disk, which on a real disk makes a fuzz case a hundred times slower.
    explicit ScratchDir(const std::string& stem, bool inMemory = false) {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (inMemory && ::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
        std::string templ = (base / (stem + "-XXXXXX")).string();
        if (::mkdtemp(templ.data())) path_ = templ;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
};

// Sends stderr to /dev/null while alive. The settings store and the image reader complain about
// every damaged input on stderr, which for thousands of fuzz cases only buries a real failure.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// Byte-level mutations shared by the fuzzers: bit flips, interesting bytes, insertions,
// deletions, duplicated runs, dictionary tokens and truncation.
inline void mutateBytes(Rng& rng, std::string& data, const std::vector<std::string>& dictionary, int rounds) {
    static const std::uint8_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, '"', '\\', '{', '}', '[', ']', ',', ':',
                                               '-', '.', 'e', 'E', '0', '9', ' ', '\n', '\r', '#', '\t'};
    for (int r = 0; r < rounds; ++r) {
        const std::size_t n = data.size();
        const auto at = [&] { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng.between(0, n - 1)); };
        switch (rng.between(0, 8)) {
        case 0:
            if (n) data[at()] ^= static_cast<char>(1u << rng.between(0, 7));
            break;
        case 1:
            if (n) data[at()] = static_cast<char>(interesting[rng.index(std::size(interesting))]);
            break;
        case 2:
            if (n) data[at()] = static_cast<char>(rng.byte());
            break;
        case 3: {
            std::string junk(static_cast<std::size_t>(rng.between(1, 8)), '\0');
            for (char& c : junk) c = static_cast<char>(rng.byte());
            data.insert(n ? at() : 0, junk);
            break;
        }
        case 4:
            if (n) {
                const std::size_t from = at();
                data.erase(from, static_cast<std::size_t>(rng.between(1, 16)));
            }
            break;
        case 5:
            if (n) {
                const std::size_t from = at();
                const std::string run = data.substr(from, static_cast<std::size_t>(rng.between(1, 32)));
                data.insert(at(), run);
            }
            break;
        case 6:
            if (!dictionary.empty()) data.insert(n ? at() : 0, rng.pick(dictionary));
            break;
        case 7:
            if (n) data.resize(at());
            break;
        default:
            if (n > 1) std::swap(data[at()], data[at()]);
            break;
        }
    }
}

}  // namespace swishy::reliability
